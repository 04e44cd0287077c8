"""Rules that embed data files in C and C++ programs through mkarray and resstamp.

    load("@datatools//bazel:defs.bzl", "datatools_catalogue", "mkarray_array", "resstamp_resource")

    mkarray_array(name = "logo", src = "logo.png")
    datatools_catalogue(name = "site", srcs = glob(["site/**"]), strip_prefix = "site")
    cc_binary(name = "viewer", srcs = ["main.cpp"], deps = [":logo", ":site"])   # #include "logo.h", "site.h"

Every step is one datatools-run command that starts the tool directly, both
built from source for the execution platform. A step's action reads only its
declared inputs and no environment, and writes nothing that depends on the
machine or the time, so that a remote cache serves its outputs anywhere.
"""

load("@bazel_tools//tools/cpp:toolchain_utils.bzl", "find_cpp_toolchain")

# A name among these breaks the generated header or definition: C up to C23
# and C++ up to C++23, alternative tokens and C23's interchange floating types
# included. datatools-run refuses the same words; a test holds this list to its own.
_KEYWORDS = [word for word in """
alignas alignof and and_eq asm auto bitand bitor bool break case catch char char8_t char16_t
char32_t class compl concept const consteval constexpr constinit const_cast continue co_await
co_return co_yield decltype default delete do double dynamic_cast else enum explicit export extern
false float for friend goto if inline int long mutable namespace new noexcept not not_eq nullptr
operator or or_eq private protected public register reinterpret_cast requires restrict return
short signed sizeof static static_assert static_cast struct switch template this thread_local
throw true try typedef typeid typename typeof typeof_unqual union unsigned using virtual void
volatile wchar_t while xor xor_eq _Alignas _Alignof _Atomic _BitInt _Bool _Complex _Decimal128
_Decimal32 _Decimal64 _Float128 _Float128x _Float16 _Float32 _Float32x _Float64 _Float64x _Generic
_Imaginary _Noreturn _Static_assert _Thread_local
""".replace("\n", " ").split(" ") if word]

_IDENTIFIER_START = "_abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
_IDENTIFIER_REST = _IDENTIFIER_START + "0123456789"

def _is_c_identifier(text):
    if text == "" or text[0] not in _IDENTIFIER_START:
        return False
    for character in text.elems():
        if character not in _IDENTIFIER_REST:
            return False
    return True

def _feature_configuration(ctx, cc_toolchain, unsupported = []):
    return cc_common.configure_features(
        ctx = ctx,
        cc_toolchain = cc_toolchain,
        requested_features = ctx.features,
        unsupported_features = ctx.disabled_features + unsupported,
    )

# Flags after the configuration's own for a generated C source: no warnings
# (values above 127 in char draw them, and -Werror would make them fatal),
# and for the template no link-time optimization, which gives bitcode
# instead of an object.
def _quiet_flags(cc_toolchain, no_lto):
    if cc_toolchain.compiler in ("msvc-cl", "clang-cl"):
        return ["/w"]
    return ["-w", "-fno-lto"] if no_lto else ["-w"]

def _datatools_template_impl(ctx):
    cc_toolchain = find_cpp_toolchain(ctx)
    _, outputs = cc_common.compile(
        name = ctx.label.name,
        actions = ctx.actions,
        # Bazel's ThinLTO would expect bitcode from this compile.
        feature_configuration = _feature_configuration(ctx, cc_toolchain, unsupported = ["thin_lto"]),
        cc_toolchain = cc_toolchain,
        srcs = [ctx.file.src],
        user_compile_flags = _quiet_flags(cc_toolchain, no_lto = True),
    )

    # The objects a program links when the configuration makes both kinds;
    # a plain array's section, alignment and symbol are the same in either.
    objects = outputs.objects or outputs.pic_objects
    return [DefaultInfo(files = depset(objects[:1]))]

# The template object: the template source compiled as C by the target's C
# toolchain, with the configuration's flags (--copt, --conlyopt, -c,
# --features), once per configuration for all arrays.
datatools_template = rule(
    implementation = _datatools_template_impl,
    attrs = {
        "src": attr.label(allow_single_file = [".c"], mandatory = True),
        "_cc_toolchain": attr.label(default = "@bazel_tools//tools/cpp:current_cc_toolchain"),
    },
    toolchains = ["@bazel_tools//tools/cpp:toolchain_type"],
    fragments = ["cpp"],
)

def _array_linking_context(ctx, made, feature_configuration, cc_toolchain):
    """How a step's output is linked: the object route's object as it is, the text route's definition compiled."""
    if ctx.attr.route == "object":
        # Named on the link's command line, the object is linked whole in
        # every link mode; as a compiled object, Bazel's ThinLTO links leave
        # out an object that is not bitcode.
        return cc_common.create_linking_context(
            linker_inputs = depset([cc_common.create_linker_input(
                owner = ctx.label,
                user_link_flags = depset([made.path]),
                additional_inputs = depset([made]),
            )]),
        )
    _, compiled = cc_common.compile(
        name = ctx.label.name,
        actions = ctx.actions,
        feature_configuration = feature_configuration,
        cc_toolchain = cc_toolchain,
        srcs = [made],
        user_compile_flags = _quiet_flags(cc_toolchain, no_lto = False),
    )
    linking_context, _ = cc_common.create_linking_context_from_compilation_outputs(
        name = ctx.label.name,
        actions = ctx.actions,
        feature_configuration = feature_configuration,
        cc_toolchain = cc_toolchain,
        compilation_outputs = compiled,
        # Linked whole, as the object route's object is: two arrays of
        # one name then meet at the link, which refuses them, where a
        # library's lazy members would take the first silently.
        alwayslink = True,
        disallow_dynamic_library = True,
    )
    return linking_context

def _mkarray_array_impl(ctx):
    cc_toolchain = find_cpp_toolchain(ctx)
    feature_configuration = _feature_configuration(ctx, cc_toolchain)
    array = ctx.attr.array_name
    folder = "_mkarray/%s/" % ctx.label.name
    header = ctx.actions.declare_file(folder + "include/%s.h" % array)

    # By the object route the step writes the object alone, from the input's
    # bytes, and runs no program; by the text route mkarray's definition.
    arguments = ctx.actions.args()
    arguments.add("--header", header)
    if ctx.attr.route == "object":
        template = ctx.file._template
        array_object = ctx.actions.declare_file(folder + array + "." + template.extension)
        arguments.add("--template", template)
        if ctx.attr.read_only:
            arguments.add("--read-only")
        arguments.add_all(["object", ctx.file.src, array_object, array])
        made = array_object
        outputs = [header, array_object]
        inputs = [ctx.file.src, template]
        tools = []
    else:
        definition = ctx.actions.declare_file(folder + array + ".c")
        arguments.add("--program", ctx.executable._mkarray)
        arguments.add_all(["mkarray", ctx.file.src, definition, array])
        made = definition
        outputs = [header, definition]
        inputs = [ctx.file.src]
        tools = [ctx.attr._mkarray[DefaultInfo].files_to_run]
    ctx.actions.run(
        executable = ctx.executable._datatools_run,
        arguments = [arguments],
        inputs = inputs,
        tools = tools,
        outputs = outputs,
        mnemonic = "Mkarray",
        progress_message = "Embedding %s as %s" % (ctx.file.src.short_path, array),
    )

    linking_context = _array_linking_context(ctx, made, feature_configuration, cc_toolchain)

    # The header alone in its folder, included by its bare name.
    compilation_context = cc_common.create_compilation_context(
        headers = depset([header]),
        includes = depset([header.dirname]),
    )
    return [
        DefaultInfo(files = depset(outputs)),
        CcInfo(compilation_context = compilation_context, linking_context = linking_context),
    ]

_mkarray_array = rule(
    implementation = _mkarray_array_impl,
    attrs = {
        "src": attr.label(allow_single_file = True, mandatory = True),
        "array_name": attr.string(mandatory = True),
        "read_only": attr.bool(),
        "route": attr.string(values = ["object", "text"], default = "object"),
        "_template": attr.label(default = Label("//bazel:template"), allow_single_file = True),
        "_datatools_run": attr.label(default = Label("//datatools-run"), executable = True, cfg = "exec"),
        "_mkarray": attr.label(default = Label("//mkarray"), executable = True, cfg = "exec"),
        "_cc_toolchain": attr.label(default = "@bazel_tools//tools/cpp:current_cc_toolchain"),
    },
    toolchains = ["@bazel_tools//tools/cpp:toolchain_type"],
    fragments = ["cpp"],
)

def mkarray_array(name, src, array_name = None, read_only = False, route = "object", **kwargs):
    """The bytes of src, of any size, as a C array, for a cc_binary's or cc_library's deps.

    The program includes "ARRAY_NAME.h", which declares extern char ARRAY_NAME[N]
    (const when read_only) for C and C++.

    Args:
      name: the target's name, and the array's when array_name is not given.
      src: the file to embed: a source file or a rule's one output.
      array_name: the array's C name.
      read_only: the data in a read-only section, declared const (object route only).
      route: "object" links the object datatools-run writes straight from
        src's bytes, with no definition, for a template compiled by the
        target's C toolchain with the configuration's flags (ELF, COFF,
        Mach-O and WebAssembly objects); "text" compiles mkarray's
        definition as C.
      **kwargs: common attributes such as visibility and tags.
    """
    array = array_name if array_name != None else name
    if not _is_c_identifier(array):
        fail("mkarray_array: the array's name '%s' is not a C identifier: give array_name" % array)
    if array in _KEYWORDS:
        fail("mkarray_array: the array's name '%s' is a keyword of C or C++: give another array_name" % array)
    if route not in ("object", "text"):
        fail("mkarray_array: route is \"object\" or \"text\", not '%s'" % route)
    if read_only and route == "text":
        fail("mkarray_array: read_only needs the object route: the text route's definition is a plain char array")
    _mkarray_array(name = name, src = src, array_name = array, read_only = read_only, route = route, **kwargs)

def _resstamp_resource_impl(ctx):
    arguments = ctx.actions.args()
    arguments.add("--program", ctx.executable._resstamp)
    arguments.add_all(["resstamp", ctx.file.src, ctx.outputs.out, ctx.attr.type, ctx.attr.id])
    ctx.actions.run(
        executable = ctx.executable._datatools_run,
        arguments = [arguments],
        inputs = [ctx.file.src],
        tools = [ctx.attr._resstamp[DefaultInfo].files_to_run],
        outputs = [ctx.outputs.out],
        mnemonic = "Resstamp",
        progress_message = "Stamping %s as resource %s" % (ctx.file.src.short_path, ctx.outputs.out.short_path),
    )
    return [DefaultInfo(files = depset([ctx.outputs.out]))]

_resstamp_resource = rule(
    implementation = _resstamp_resource_impl,
    attrs = {
        "src": attr.label(allow_single_file = True, mandatory = True),
        "out": attr.output(mandatory = True),
        "type": attr.string(),
        "id": attr.string(),
        "_datatools_run": attr.label(default = Label("//datatools-run"), executable = True, cfg = "exec"),
        "_resstamp": attr.label(default = Label("//resstamp"), executable = True, cfg = "exec"),
    },
)

def resstamp_resource(name, src, out, type, id, **kwargs):
    """src with an 8-byte resource header in front: the file out.

    Args:
      name: the target's name.
      src: the file to stamp.
      out: the stamped file's name in this package; usable as mkarray_array's src.
      type: the resource type: its first two bytes as they stand.
      id: the resource id, a number (7) or the text resstamp reads ("7").
      **kwargs: common attributes such as visibility and tags.
    """
    if out == src:
        fail("resstamp_resource: out is src; write the resource to another file")
    _resstamp_resource(name = name, src = src, out = out, type = type, id = str(id), **kwargs)

def _join(*parts):
    return "/".join([part.strip("/") for part in parts if part.strip("/") != ""])

def _datatools_catalogue_impl(ctx):
    cc_toolchain = find_cpp_toolchain(ctx)
    feature_configuration = _feature_configuration(ctx, cc_toolchain)
    catalogue = ctx.attr.catalogue_name
    folder = "_datatools_catalogue/%s/" % ctx.label.name
    header = ctx.actions.declare_file(folder + "include/%s.h" % catalogue)
    listed = ctx.actions.declare_file(folder + catalogue + ".list")

    # The names are the files' paths below the base, which lies in the root
    # of the files (the source tree, or bin for generated ones): one for all.
    roots = {src.root.path: True for src in ctx.files.srcs}
    if len(roots) > 1:
        fail("datatools_catalogue: srcs are both source files and generated ones; embed each kind in a catalogue of its own")
    root = roots.keys()[0] if roots else ""
    base = _join(root, ctx.label.workspace_root, ctx.label.package, ctx.attr.strip_prefix)
    for src in ctx.files.srcs:
        if not src.path.startswith(base + "/"):
            fail("datatools_catalogue: %s does not lie below strip_prefix '%s'" % (src.short_path, ctx.attr.strip_prefix))

    # The list holds paths from the execution root alone, so that the step's
    # action is the same on every machine.
    ctx.actions.write(listed, "".join([src.path + "\n" for src in ctx.files.srcs]))
    arguments = ctx.actions.args()
    arguments.add("--header", header)
    inputs = ctx.files.srcs + [listed]
    if ctx.attr.route == "object":
        template = ctx.file._template
        output = ctx.actions.declare_file(folder + catalogue + "." + template.extension)
        arguments.add("--template", template)
        arguments.add("--read-only")
        inputs.append(template)
    else:
        output = ctx.actions.declare_file(folder + catalogue + ".c")
    arguments.add("--align", str(ctx.attr.align))
    arguments.add("--base", base if base != "" else ".")
    arguments.add("--list", listed)
    arguments.add_all(["catalogue", output, catalogue])
    ctx.actions.run(
        executable = ctx.executable._datatools_run,
        arguments = [arguments],
        inputs = inputs,
        outputs = [output, header],
        mnemonic = "DatatoolsCatalogue",
        progress_message = "Embedding the catalogue %s" % catalogue,
    )

    linking_context = _array_linking_context(ctx, output, feature_configuration, cc_toolchain)
    compilation_context = cc_common.create_compilation_context(
        headers = depset([header]),
        includes = depset([header.dirname]),
    )
    own = CcInfo(compilation_context = compilation_context, linking_context = linking_context)
    return [
        DefaultInfo(files = depset([output, header])),
        cc_common.merge_cc_infos(cc_infos = [own, ctx.attr._interface[CcInfo]]),
    ]

_datatools_catalogue = rule(
    implementation = _datatools_catalogue_impl,
    attrs = {
        "srcs": attr.label_list(allow_files = True),
        "strip_prefix": attr.string(),
        "catalogue_name": attr.string(mandatory = True),
        "align": attr.int(default = 16),
        "route": attr.string(values = ["object", "text"], default = "object"),
        "_interface": attr.label(default = Label("//catalogue:interface"), providers = [CcInfo]),
        "_template": attr.label(default = Label("//bazel:template"), allow_single_file = True),
        "_datatools_run": attr.label(default = Label("//datatools-run"), executable = True, cfg = "exec"),
        "_cc_toolchain": attr.label(default = "@bazel_tools//tools/cpp:current_cc_toolchain"),
    },
    toolchains = ["@bazel_tools//tools/cpp:toolchain_type"],
    fragments = ["cpp"],
)

def datatools_catalogue(name, srcs, strip_prefix = "", catalogue_name = None, align = 16, route = "object", **kwargs):
    """Files found by name at run time, as one array, for a cc_binary's or cc_library's deps.

    The program includes "CATALOGUE_NAME.h", which declares the array and
    includes <datatools/catalogue.h> (and <datatools/catalogue.hpp> from
    C++17): pass it to datatools_find, or to datatools::catalogue.

    Args:
      name: the target's name, and the catalogue's when catalogue_name is not given.
      srcs: the files; each file's name is its path below the package's
        strip_prefix folder, with '/' between its parts.
      strip_prefix: the folder of the package the names are taken below;
        "" for the package itself.
      catalogue_name: the array's C name.
      align: the alignment of the array and of each file's bytes, a power of
        two from 16 to 8192.
      route: "object" links the object datatools-run writes from the files'
        bytes (read-only data); "text" compiles mkarray's text of them as C.
      **kwargs: common attributes such as visibility and tags.
    """
    catalogue = catalogue_name if catalogue_name != None else name
    if not _is_c_identifier(catalogue):
        fail("datatools_catalogue: the catalogue's name '%s' is not a C identifier: give catalogue_name" % catalogue)
    if catalogue in _KEYWORDS:
        fail("datatools_catalogue: the catalogue's name '%s' is a keyword of C or C++: give another catalogue_name" % catalogue)
    if align < 16 or align > 8192 or (align & (align - 1)) != 0:
        fail("datatools_catalogue: align is a power of two from 16 to 8192, not %d" % align)
    if route not in ("object", "text"):
        fail("datatools_catalogue: route is \"object\" or \"text\", not '%s'" % route)
    _datatools_catalogue(
        name = name,
        srcs = srcs,
        strip_prefix = strip_prefix,
        catalogue_name = catalogue,
        align = align,
        route = route,
        **kwargs
    )

// WebAssembly: the target read from a template, and the object written for it.
#include "object_writer.hpp"
#include "template_reader.hpp"

const char* read_wasm_target(const unsigned char* /*bytes*/, std::size_t /*size*/, ObjectTarget& /*target*/)
{
    return "the template is a WebAssembly object; only ELF and COFF objects are made (take the text route)";
}

const char* write_wasm_object(const char* /*path*/, const ObjectTarget& /*target*/, const ArrayObject& /*array*/)
{
    return "WebAssembly objects are not written";
}

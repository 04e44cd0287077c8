#!/usr/bin/env bash
# The object route's object against the compiler's own object of the same
# definition. For each row of the table (a compiler, its target and flags, how
# to link and how to run), each array is made twice: by datatools-run from a
# template compiled with the row's flags, and by the compiler from the
# definition mkarray wrote (with const in front for --read-only). The two
# objects are compared, property by property, as the real readers (readelf,
# llvm-readobj) read what a linker and a loader use: the target, the data
# section's kind and flags, an alignment no lower than the compiler's, the
# symbol's binding, visibility, type and size, the notes and attribute
# sections; for COFF the section characteristics, the symbol's storage class
# and @feat.00; for WebAssembly every field obj2yaml reads; for Mach-O the
# header, the platform command, the section's segment, type and attributes,
# the symbol's kind and n_desc. Then each set of objects is linked into the
# same program, which checks every byte, sizeof through the header and the
# address's alignment, with -O2 loops over the arrays; it runs natively,
# under qemu-user, under Wine or under Node where it can. A Mach-O program
# cannot run here: its image is read instead, each array's bytes at its
# symbol's address.
#   tests/object_equivalence.sh DATATOOLS_RUN TEMPLATE_SOURCE     (mkarray beside DATATOOLS_RUN)
set -euo pipefail
run=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
mkarray=$(dirname "$run")/mkarray
template_source=$2

# row name | compiler and target | flags | link | launcher | sizes
# link: exe (with the C library), shared (the arrays and the checks in a
# shared library), bare (ELF without a C library, its own entry), pe
# (lld-link without a C library), mingw (MinGW's gcc and ld), wasm
# (wasm-ld, a module without a C library or an entry, run by Node: the
# checks, then each array's bytes in the module's memory against its
# input), none (the objects only: no linker here for the target). A target
# of Apple's (the compiler names one: *-apple-*) takes Mach-O: exe and
# shared are a program and a dylib linked by ld64.lld, with no SDK and no C
# library, and read instead of run. The launcher runs the program ("-":
# link only). sizes: few, large (few and 70000 bytes), edges (large, 255,
# 256, 65535 and 65536 bytes), all (edges and 0 bytes), huge (all and 1 MiB
# and a byte), or around:N (N and N+1 bytes, writable and read-only: the two
# sides of a section threshold at N that the flags set).
rows=(
  'gcc|gcc||exe|native|huge'
  'gcc -O2|gcc|-O2|exe|native|few'
  'gcc hidden|gcc|-fvisibility=hidden|exe|native|few'
  'gcc CET|gcc|-fcf-protection=full|bare|native|few'
  'gcc data sections|gcc|-fdata-sections|exe|native|few'
  'gcc shared|gcc|-fPIC|shared|native|few'
  'gcc shared hidden|gcc|-fPIC -fvisibility=hidden|shared|native|few'
  'gcc -m32|gcc -m32||bare|qemu-i386|few'
  'gcc -mx32|gcc -mx32||bare|-|few'
  'clang|clang||exe|native|all'
  'clang -O2|clang|-O2|exe|native|few'
  'clang hidden|clang|-fvisibility=hidden|exe|native|few'
  'clang CET|clang|-fcf-protection=full|bare|native|few'
  'clang data sections|clang|-fdata-sections|exe|native|few'
  'clang shared|clang|-fPIC|shared|native|few'
  'clang shared hidden|clang|-fPIC -fvisibility=hidden|shared|native|few'
  'clang -m32|clang -m32||bare|qemu-i386|large'
  'clang -mx32|clang -mx32||bare|-|few'
  'gcc large data above 100|gcc|-mcmodel=medium -mlarge-data-threshold=100|exe|native|around:100'
  'clang-19 large data above 100|clang-19|-mcmodel=medium -mlarge-data-threshold=100|exe|native|around:100'
  'aarch64 BTI PAC|clang --target=aarch64-linux-gnu|-mbranch-protection=standard|bare|qemu-aarch64|large'
  'armv7 hard float|clang --target=armv7a-linux-gnueabihf||bare|qemu-arm|few'
  'armv7 soft float|clang --target=armv7a-linux-gnueabi|-mfloat-abi=soft|bare|qemu-arm|few'
  'riscv64 lp64|clang --target=riscv64-linux-gnu|-march=rv64imac -mabi=lp64|bare|qemu-riscv64|few'
  'riscv64 lp64d|clang --target=riscv64-linux-gnu|-march=rv64gc -mabi=lp64d|bare|qemu-riscv64|few'
  'riscv64 small data to 16|clang --target=riscv64-linux-gnu|-march=rv64gc -mabi=lp64d -msmall-data-limit=16|bare|qemu-riscv64|around:16'
  'mips small data to 16|clang --target=mips-linux-gnu|-mno-abicalls -G 16|none|-|around:16'
  'ppc64le|clang --target=powerpc64le-linux-gnu||bare|qemu-ppc64le|few'
  'ppc64|clang --target=powerpc64-linux-gnu||none|-|few'
  's390x|clang --target=s390x-linux-gnu||none|-|few'
  'x86-64 MSVC|clang --target=x86_64-pc-windows-msvc||pe|wine|large'
  'i686 MSVC|clang --target=i686-pc-windows-msvc||pe|-|few'
  'x86-64 MinGW clang|clang --target=x86_64-w64-mingw32||mingw|wine|few'
  'i686 MinGW clang|clang --target=i686-w64-mingw32||pe|-|few'
  'x86-64 MinGW gcc|x86_64-w64-mingw32-gcc||mingw|wine|edges'
  'x86-64 MinGW gcc big object|x86_64-w64-mingw32-gcc|-Wa,-mbig-obj|mingw|wine|few'
  'wasm32|clang --target=wasm32-unknown-unknown||wasm|node|all'
  'wasm32 WASI|clang --target=wasm32-wasi||wasm|node|few'
  'wasm32 Emscripten target|clang --target=wasm32-unknown-emscripten||wasm|node|few'
  'wasm32 default visibility|clang --target=wasm32-unknown-unknown|-fvisibility=default|wasm|node|few'
  'wasm32 threads|clang --target=wasm32-unknown-unknown|-pthread|wasm|node|few'
  'wasm32 PIC side module|clang --target=wasm32-unknown-emscripten|-fPIC|wasm|-|few'
  'wasm64|clang --target=wasm64-unknown-unknown||wasm|node|few'
  'x86-64 macOS|clang --target=x86_64-apple-macos11||exe|-|all'
  'x86-64 macOS dylib hidden|clang --target=x86_64-apple-macos11|-fvisibility=hidden|shared|-|few'
  'x86-64 macOS 10.12|clang --target=x86_64-apple-macos10.12||exe|-|few'
  'arm64 macOS|clang --target=arm64-apple-macos11||exe|-|few'
  'arm64 macOS dylib|clang --target=arm64-apple-macos11|-O2|shared|-|few'
  'arm64 iOS|clang --target=arm64-apple-ios14||exe|-|few'
  'x86-64 iOS simulator|clang --target=x86_64-apple-ios14-simulator||exe|-|few'
  'i386 macOS|clang --target=i386-apple-macos10.6||none|-|few'
  'armv7 iOS|clang --target=armv7-apple-ios9||none|-|few'
)
# The CET rows link without the C library: its start files here carry no
# IBT or SHSTK mark, so no program linked with them keeps one.
# A PIC side module (Emscripten's dynamic linking) needs a loader that
# relocates it: it is linked, not run.
# Why some rows cannot run: this kernel may lack i386 emulation (qemu-i386
# stands in) and x32 support, and qemu-user has no x32; LLVM's linker writes
# big-endian ppc64 (ELFv1) programs wrongly and knows no s390x; Wine here
# runs 64-bit programs only. LLVM's Mach-O linker knows no i386 and links
# no armv7 code; Apple's own ld is not here, nor a Mac to run on.

# name:size:access, the arrays of each row: 1 byte (RISC-V's small data,
# 4-byte aligned by MSVC), 17 (16-byte aligned on x86-64, a word on i386),
# 33 (read-only) and 4096 (32-byte aligned by GCC on x86); 70000, above
# mkarray's own limit, which the step makes by pieces, once for each
# compiler and format (its compiled definition is the row's longest
# compile); 0 and 65535 are mkarray's limits, 255, 256 and 65536 the edges
# of a byte, a line's worth of values and mkarray's limit; one row (huge)
# adds an array of 1 MiB and a byte, which the object route streams in
# several pieces. A COFF row takes the edges without the empty array, which
# the compilers for Windows put in .bss (edges).
few_arrays=(data_1:1:writable data_17:17:writable data_4096:4096:writable rodata_33:33:read-only)
large_arrays=("${few_arrays[@]}" data_70000:70000:writable)
edge_arrays=("${large_arrays[@]}" data_255:255:writable data_256:256:writable data_65535:65535:writable
  data_65536:65536:writable)
all_arrays=(data_0:0:writable "${edge_arrays[@]}")
huge_arrays=("${all_arrays[@]}" data_1048577:1048577:writable)

# LLVM's Mach-O linker, which Debian names by its version alone.
ld64=ld64.lld
command -v "$ld64" > /dev/null || ! command -v ld64.lld-14 > /dev/null || ld64=ld64.lld-14

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# What each row needs; one that is missing drops its rows (fails under CI).
tools_of() {  # compiler link launcher
  local tools=("${1%% *}")
  case $3 in -) ;; native) ;; *) tools+=("$3") ;; esac
  if [[ $1 == *-apple-* ]]; then
    tools+=(llvm-readobj)
    [[ $2 == none ]] || tools+=(llvm-nm "$ld64")
    printf '%s\n' "${tools[@]}"
    return
  fi
  case $2 in
  exe | shared | bare) tools+=(readelf llvm-readelf ld.lld) ;;
  none) tools+=(readelf llvm-readelf) ;;
  pe) tools+=(llvm-readobj lld-link) ;;
  mingw) tools+=(llvm-readobj x86_64-w64-mingw32-gcc) ;;
  wasm) tools+=(obj2yaml wasm-ld) ;;
  esac
  printf '%s\n' "${tools[@]}"
}
missing=()
for row in "${rows[@]}"; do
  IFS='|' read -r _ compiler _ link launcher _ <<< "$row"
  while read -r tool; do
    command -v "$tool" > /dev/null || missing+=("$tool")
  done < <(tools_of "$compiler" "$link" "$launcher")
done
# gcc makes the inputs.
command -v gcc > /dev/null || missing+=(gcc)
if ((${#missing[@]} > 0)); then
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
  [[ -z ${DATATOOLS_REQUIRE_PROGRAMS:-} ]] || { echo "FAILED: required here: ${missing[*]}"; exit 1; }
  echo "not installed: ${missing[*]} (rows that need them are left out or not run)"
  command -v gcc > /dev/null || exit 77
fi
is_missing() {
  local tool
  for tool in "${missing[@]}"; do [[ $tool == "$1" ]] && return 0; done
  return 1
}

# ---- the sources: the template (the one the CMake helper compiles), the checks and the entries
cp "$template_source" "$scratch/template.c"

# check_arrays() returns 0, or 16 * the array's place + what is wrong: 1 its
# size, 2 its address's alignment, 3 its bytes. arrays.h (made per row)
# includes each header and lists ARRAY(name, size, alignment).
cat > "$scratch/check.c" << 'EOF'
/* The arrays' bytes, sizes and addresses, as a program that embeds them reads them. */
#ifdef GENERATE
#include <stdio.h>
#include <stdlib.h>
#else
#include "arrays.h"
#endif

/* The input's bytes: a hash of the place, seeded by the size; values above 127 included. */
static unsigned char expected_byte(unsigned place, unsigned seed)
{
    unsigned x = place * 0x9E3779B9u + seed * 0x85EBCA6Bu + 1u;
    x ^= x >> 15;
    x *= 0x2C1B3C6Du;
    x ^= x >> 12;
    return (unsigned char)(x >> 8);
}

#ifdef GENERATE
int main(int argc, char** argv)
{
    unsigned size = argc == 2 ? (unsigned)strtoul(argv[1], 0, 10) : 0;
    for (unsigned place = 0; place < size; ++place)
        putchar(expected_byte(place, size));
    return 0;
}
#else
#if defined(__GNUC__)
__attribute__((noinline))
#endif
static int same_bytes(const char* bytes, unsigned size)
{
    for (unsigned place = 0; place < size; ++place) {
        if ((unsigned char)bytes[place] != expected_byte(place, size))
            return 0;
    }
    return 1;
}

#if defined(__GNUC__)
__attribute__((noinline))
#endif
static unsigned expected_sum(unsigned size)
{
    unsigned sum = 0;
    for (unsigned place = 0; place < size; ++place)
        sum += expected_byte(place, size);
    return sum;
}

#if defined(__ELF__)
__attribute__((visibility("default")))
#endif
int check_arrays(void)
{
    int place = 0;
    /* Read through a volatile, so that the compiler cannot answer from the alignment it assumes. */
    const char* volatile address;
    /* The sum is taken straight from the array, in a loop the compiler vectorizes as the alignment it assumes lets it. */
#define ARRAY(name, size, alignment)                                  \
    if (sizeof name != (size))                                        \
        return 16 * place + 1;                                        \
    address = name;                                                   \
    if (((__UINTPTR_TYPE__)address & ((alignment) - 1)) != 0)         \
        return 16 * place + 2;                                        \
    {                                                                 \
        unsigned sum = 0;                                             \
        for (unsigned i = 0; i < (size); ++i)                         \
            sum += (unsigned char)name[i];                            \
        if (sum != expected_sum(size) || !same_bytes(address, (size))) \
            return 16 * place + 3;                                    \
    }                                                                 \
    ++place;
    ARRAYS
    return 0;
}

/* The program's entry, when the checks and the entry make one object. */
#ifdef ENTRY
#include ENTRY
#endif
#endif
EOF

cat > "$scratch/main.c" << 'EOF'
int check_arrays(void);
int main(void) { return check_arrays(); }
EOF

# Entries of programs without a C library: the stack aligned, the checks
# called, their result the exit status.
cat > "$scratch/start.c" << 'EOF'
int check_arrays(void);
#if defined(_WIN32)
int start(void) { return check_arrays(); }
#elif defined(__x86_64__) && defined(__ILP32__)
__asm__(".globl _start\n_start:\n\tand $-16, %rsp\n\tcall check_arrays\n\tmov %eax, %edi\n\tmov $0x4000003c, %eax\n\tsyscall\n\thlt\n");
#elif defined(__x86_64__)
__asm__(".globl _start\n_start:\n\tand $-16, %rsp\n\tcall check_arrays\n\tmov %eax, %edi\n\tmov $60, %eax\n\tsyscall\n\thlt\n");
#elif defined(__i386__)
__asm__(".globl _start\n_start:\n\tand $-16, %esp\n\tcall check_arrays\n\tmov %eax, %ebx\n\tmov $1, %eax\n\tint $0x80\n\thlt\n");
#elif defined(__aarch64__)
__asm__(".globl _start\n_start:\n\tbl check_arrays\n\tmov x8, #93\n\tsvc #0\n");
#elif defined(__arm__)
__asm__(".globl _start\n_start:\n\tbl check_arrays\n\tmov r7, #1\n\tsvc #0\n");
#elif defined(__riscv)
__asm__(".globl _start\n_start:\n\tcall check_arrays\n\tli a7, 93\n\tecall\n");
#elif defined(__powerpc64__) && _CALL_ELF == 2
__asm__(".globl _start\n_start:\n\tbl 0f\n0:\tmflr 12\n\taddis 2, 12, .TOC.-0b@ha\n\taddi 2, 2, .TOC.-0b@l\n"
        "\tclrrdi 1, 1, 4\n\tli 0, 0\n\tstdu 0, -128(1)\n\tbl check_arrays\n\tnop\n\tli 0, 1\n\tsc\n");
#endif
EOF

# Runs a WebAssembly module of the checks and the arrays (NAME:SIZE:ACCESS
# each, as the rows list them): the checks' result is the exit status, then
# each array's bytes at its exported address in the module's memory against
# its input, 16 * its place + 3 when they differ.
cat > "$scratch/run_wasm.mjs" << 'EOF'
import { readFileSync } from 'node:fs';
const [module, ...arrays] = process.argv.slice(2);
const { instance } = await WebAssembly.instantiate(readFileSync(module), {});
const status = instance.exports.check_arrays();
if (status !== 0) process.exit(status);
arrays.forEach((item, place) => {
  const [name, size] = item.split(':');
  const input = readFileSync(`../in_${size}`);
  const address = Number(instance.exports[name].value);
  const bytes = Buffer.from(new Uint8Array(instance.exports.memory.buffer, address, input.length));
  if (input.length !== Number(size) || !bytes.equals(input)) process.exit(16 * place + 3);
});
EOF

gcc -O2 -DGENERATE -o "$scratch/generate" "$scratch/check.c"
for item in "${huge_arrays[@]}"; do
  IFS=: read -r _ size _ <<< "$item"
  "$scratch/generate" "$size" > "$scratch/in_$size"
done
for row in "${rows[@]}"; do
  [[ ${row##*|} == around:* ]] || continue
  size=${row##*around:}
  "$scratch/generate" "$size" > "$scratch/in_$size"
  "$scratch/generate" $((size + 1)) > "$scratch/in_$((size + 1))"
done

# ---- reading objects ---------------------------------------------------------
# What the readers say of a row's objects, each key led by "FILE|"; one run
# of a reader reads them all.
declare -A facts

# The readers' lines go through a file: bash reads a pipe a byte at a time.
# Reads ELF objects (at least two) into facts: header:KEY; section:NUMBER as
# "name type flags entsize alignment"; symbol:NAME as "size type binding
# visibility section"; line:section:NUMBER and line:symbol:NAME, the reader's
# own lines; special, the names of the notes and attribute sections;
# content:NAME, their bytes in hex.
read_elf() {  # object...
  local key value name dumps=()
  readelf -W -h -S -s "$@" | awk '
    function flush() { if (file != "") print file "|special\t" special; special = "" }
    /^File: / { flush(); file = substr($0, 7); next }
    /^  (Class|Data|OS\/ABI|ABI Version|Machine|Flags):/ {
      key = $0; sub(/^ */, "", key); sub(/:.*/, "", key)
      line = $0; sub(/^[^:]*: */, "", line); print file "|header:" key "\t" line; next }
    /^  \[ *[0-9]+\]/ {
      line = $0; sub(/^  \[ */, "", line); count = split(line, f, /[] ]+/)
      n = 0; for (i = 1; i <= count; ++i) if (f[i] != "") w[++n] = f[i]
      flags = (n == 11) ? w[8] : "-"
      print file "|section:" w[1] "\t" w[2] " " w[3] " " flags " " w[7] " " w[n]
      print file "|line:section:" w[1] "\t" $0
      print file "|line:name:" w[2] "\t" $0
      if (w[2] ~ /^\.note/ || w[2] ~ /attributes$/ || w[3] ~ /ATTRIBUTES/) special = special " " w[2]
      next }
    /^ +[0-9]+: [0-9a-f]+ / {
      print file "|symbol:" $8 "\t" $3 " " $4 " " $5 " " $6 " " $7
      print file "|line:symbol:" $8 "\t" $0 }
    END { flush() }' > facts.tsv
  while IFS=$'\t' read -r key value; do
    facts[$key]=$value
  done < facts.tsv
  declare -A seen=()
  for key in "$@"; do
    for name in ${facts[$key|special]}; do
      [[ -n ${seen[$name]:-} ]] || dumps+=(-x "$name")
      seen[$name]=1
    done
  done
  ((${#dumps[@]} > 0)) || return 0
  readelf -W "${dumps[@]}" "$@" 2> /dev/null | awk '
    /^File: / { file = substr($0, 7); next }
    /^Hex dump of section / { name = $5; gsub(/[^A-Za-z0-9._-]/, "", name) }
    /^  0x[0-9a-f]+ / { sub(/^  0x[0-9a-f]+ /, ""); bytes = substr($0, 1, 36); gsub(/ /, "", bytes)
      print file "|content:" name "\t" bytes }' > contents.tsv
  while IFS=$'\t' read -r key value; do
    facts[$key]+=$value
  done < contents.tsv
}

# Reads COFF objects (at least two, llvm-readobj) into facts: machine;
# section:NUMBER as "name characteristics"; symbol:NAME as "value
# section-number storage-class".
read_coff() {  # object...
  local key value
  llvm-readobj --file-headers --sections --symbols "$@" | awk '
    /^File: / { file = substr($0, 7); next }
    /^  Machine:/ { print file "|machine\t" $2 }
    /^  Section \{/ { in_section = 1 }
    /^  Symbol \{/ { in_symbol = 1 }
    in_section && /^    Number:/ { number = $2 }
    in_section && /^    Name:/ { name = $2 }
    in_section && /^    Characteristics \[/ { gsub(/[()]/, "", $3); print file "|section:" number "\t" name " " $3; in_section = 0 }
    in_symbol && /^    Name:/ { name = $2 }
    in_symbol && /^    Value:/ { value = $2 }
    in_symbol && /^    Section:/ { section = $NF; gsub(/[()]/, "", section) }
    in_symbol && /^    StorageClass:/ { print file "|symbol:" name "\t" value " " section " " $2; in_symbol = 0 }' > facts.tsv
  while IFS=$'\t' read -r key value; do
    facts[$key]=$value
  done < facts.tsv
}

# Section names that differ only by the array's own suffix (.data.NAME,
# .data$NAME) are the same place: sets base.
base_section() {  # section-name symbol
  base=${1%".$2"}
  base=${base%"\$$2"}
}

mismatches=0
mismatch() {  # what compiler's-line object's-line
  printf '    %s\n      compiler: %s\n      object:   %s\n' "$1" "$2" "$3"
  mismatches=$((mismatches + 1))
}
problem() {  # what
  printf '    %s\n' "$1"
  mismatches=$((mismatches + 1))
}

# Compares the compiler's ELF object with datatools-run's, both read; prints
# each mismatch; sets alignment to the compiler's alignment of the array.
compare_elf() {  # reference object symbol
  local ref=$1 obj=$2 symbol=$3 key base ref_base
  for key in Class Data OS/ABI "ABI Version" Machine Flags; do
    [[ ${facts[$ref|header:$key]} == "${facts[$obj|header:$key]}" ]] ||
      mismatch "$symbol: ELF header: $key" "${facts[$ref|header:$key]}" "${facts[$obj|header:$key]}"
  done

  local ref_symbol=${facts[$ref|symbol:$symbol]:-} obj_symbol=${facts[$obj|symbol:$symbol]:-}
  [[ -n $ref_symbol ]] || { problem "$symbol: the compiler's object has no such symbol"; return; }
  [[ -n $obj_symbol ]] || { mismatch "$symbol: no such symbol" "${facts[$ref|line:symbol:$symbol]}" "(none)"; return; }
  local rf of
  read -ra rf <<< "$ref_symbol"  # size type binding visibility section
  read -ra of <<< "$obj_symbol"
  [[ "${rf[*]:0:4}" == "${of[*]:0:4}" ]] ||
    mismatch "$symbol: the symbol's size, type, binding or visibility" \
      "${facts[$ref|line:symbol:$symbol]}" "${facts[$obj|line:symbol:$symbol]}"

  local rs os ref_line=${facts[$ref|line:section:${rf[4]}]:-} obj_line=${facts[$obj|line:section:${of[4]}]:-}
  read -ra rs <<< "${facts[$ref|section:${rf[4]}]:-? ? ? ? 1}"  # name type flags entsize alignment
  read -ra os <<< "${facts[$obj|section:${of[4]}]:-? ? ? ? 0}"
  alignment=${rs[4]}
  ((alignment > 0)) || alignment=1
  base_section "${rs[0]}" "$symbol"
  ref_base=$base
  base_section "${os[0]}" "$symbol"
  if [[ ${rs[2]} != "${os[2]}" ]]; then
    mismatch "$symbol: its section's flags" "$ref_line" "$obj_line"
  elif [[ "$ref_base ${rs[1]}" != "$base ${os[1]}" ]]; then
    # An empty array holds no byte to load: the compiler may put it in .bss.
    [[ ${rf[0]} == 0 && ${rs[1]} == NOBITS && ${rs[0]} == .bss* && ${os[0]} == .data* ]] ||
      mismatch "$symbol: its section's name or type" "$ref_line" "$obj_line"
  fi
  ((os[4] >= alignment)) || mismatch "$symbol: its section's alignment is lower than the compiler's" "$ref_line" "$obj_line"

  local name number a b
  declare -A names=()
  for name in ${facts[$ref|special]} ${facts[$obj|special]}; do names[$name]=1; done
  for name in "${!names[@]}"; do
    a="" b=""
    for number in ${facts[$ref|special]}; do [[ $number != "$name" ]] || a=1; done
    for number in ${facts[$obj|special]}; do [[ $number != "$name" ]] || b=1; done
    if [[ -z $a || -z $b ]]; then
      mismatch "$symbol: section $name in one object only" "${facts[$ref|line:name:$name]:-(none)}" \
        "${facts[$obj|line:name:$name]:-(none)}"
      continue
    fi
    for key in "${!facts[@]}"; do
      [[ $key != "$ref|section:"* || ${facts[$key]%% *} != "$name" ]] || a=${key#*|}
      [[ $key != "$obj|section:"* || ${facts[$key]%% *} != "$name" ]] || b=${key#*|}
    done
    if [[ ${facts[$ref|$a]#* } != "${facts[$obj|$b]#* }" ]]; then
      mismatch "$symbol: section $name: type or flags" "${facts[$ref|line:$a]}" "${facts[$obj|line:$b]}"
    elif [[ ${facts[$ref|content:$name]:-} != "${facts[$obj|content:$name]:-}" ]]; then
      if [[ $name == .note* ]]; then
        mismatch "$symbol: section $name: content (readelf -n)" "$(readelf -W -n "$ref" | tr -s ' \n' ' ')" \
          "$(readelf -W -n "$obj" | tr -s ' \n' ' ')"
      else
        mismatch "$symbol: section $name: content (llvm-readelf --arch-specific)" \
          "$(llvm-readelf --arch-specific "$ref" | tr -s ' \n' ' ')" "$(llvm-readelf --arch-specific "$obj" | tr -s ' \n' ' ')"
      fi
    fi
  done
}

# The bytes a COFF section's IMAGE_SCN_ALIGN field gives (1 if none): sets coff_align.
coff_alignment() {  # characteristics
  local field=$((($1 >> 20) & 15))
  coff_align=1
  ((field == 0)) || coff_align=$((1 << (field - 1)))
}

# Compares the compiler's COFF object with datatools-run's, as compare_elf.
compare_coff() {  # reference object symbol
  local ref=$1 obj=$2 symbol=$3 base ref_base coff_align
  [[ ${facts[$ref|machine]} == "${facts[$obj|machine]}" ]] ||
    mismatch "$symbol: machine" "${facts[$ref|machine]}" "${facts[$obj|machine]}"
  [[ ${facts[$ref|machine]} != IMAGE_FILE_MACHINE_I386 ]] || symbol=_$symbol

  local ref_symbol=${facts[$ref|symbol:$symbol]:-} obj_symbol=${facts[$obj|symbol:$symbol]:-} rs os
  [[ -n $ref_symbol ]] || { problem "$symbol: the compiler's object has no such symbol"; return; }
  [[ -n $obj_symbol ]] || { mismatch "$symbol: no such symbol" "symbol $symbol $ref_symbol" "(none)"; return; }
  read -ra rs <<< "$ref_symbol"  # value section storage-class
  read -ra os <<< "$obj_symbol"
  [[ ${rs[2]} == "${os[2]}" ]] ||
    mismatch "$symbol: the symbol's storage class (value section class)" "$ref_symbol" "$obj_symbol"

  local ref_section=${facts[$ref|section:${rs[1]}]:-"? 0"} obj_section=${facts[$obj|section:${os[1]}]:-"? 0"} rc oc
  read -ra rc <<< "$ref_section"  # name characteristics
  read -ra oc <<< "$obj_section"
  coff_alignment "${rc[1]}"
  alignment=$coff_align
  coff_alignment "${oc[1]}"
  base_section "${rc[0]}" "${symbol#_}"
  ref_base=$base
  base_section "${oc[0]}" "${symbol#_}"
  if [[ $ref_base != "$base" ]] || (((rc[1] & ~0xF00000) != (oc[1] & ~0xF00000))); then
    mismatch "$symbol: its section's name or characteristics" "section ${rs[1]}: $ref_section" "section ${os[1]}: $obj_section"
  fi
  ((coff_align >= alignment)) ||
    mismatch "$symbol: its section's alignment is lower than the compiler's" "section ${rs[1]}: $ref_section" \
      "section ${os[1]}: $obj_section"

  # The linker reads a missing @feat.00 as 0.
  local a=${facts[$ref|symbol:@feat.00]:-"0 (none)"} b=${facts[$obj|symbol:@feat.00]:-"0 (none)"}
  [[ ${a%% *} == "${b%% *}" ]] || mismatch "$symbol: @feat.00 (value section class)" "$a" "$b"
}

# Reads WebAssembly objects (each by obj2yaml, LLVM's own reader of them)
# into facts: yaml:PATH, each field's values in order, PATH its section
# (a custom one by name) and the fields it lies under, as
# "IMPORT.Imports.Memory.Flags" or "linking.SegmentInfo.Alignment". The
# producers section, which names the compiler, is left out.
read_wasm() {  # object...
  local object key value
  for object in "$@"; do
    obj2yaml "$object" | awk -v file="$object" '
      { match($0, /^ *(- )?/); indent = RLENGTH; line = substr($0, indent + 1) }
      line !~ /^[A-Za-z]+:/ { next }
      { field = line; sub(/:.*/, "", field); value = line; sub(/^[^:]*: */, "", value)
        for (depth in path) if (depth + 0 >= indent) delete path[depth] }
      indent == 4 && field == "Type" { section = value; next }
      indent == 4 && field == "Name" && section == "CUSTOM" { section = value; next }
      section == "producers" { next }
      value == "" { path[indent] = field; next }
      { key = section; for (depth = 1; depth < indent; ++depth) if (depth in path) key = key "." path[depth]
        print file "|yaml:" key "." field "\t" value }'
  done > facts.tsv
  while IFS=$'\t' read -r key value; do
    facts[$key]+="$value "
  done < facts.tsv
}

# Compares the compiler's WebAssembly object with datatools-run's, as
# compare_elf: every field obj2yaml reads alike (the memory import and its
# 64-bit limits, the data count, the segment's bytes, the symbol's kind,
# flags, segment and size, the segment's flags, target_features), the
# segment's name up to the array's own, its alignment no lower.
compare_wasm() {  # reference object symbol
  local ref=$1 obj=$2 symbol=$3 key path a b base ref_base
  declare -A paths=()
  for key in "${!facts[@]}"; do
    [[ $key != "$ref|yaml:"* && $key != "$obj|yaml:"* ]] || paths[${key#*|yaml:}]=1
  done
  [[ -n ${facts[$ref|yaml:linking.SymbolTable.Name]:-} ]] ||
    { problem "$symbol: the compiler's object has no symbol table"; return; }
  for path in "${!paths[@]}"; do
    a=${facts[$ref|yaml:$path]:-(none)} b=${facts[$obj|yaml:$path]:-(none)}
    case $path in
    linking.SegmentInfo.Alignment)
      alignment=$((1 << ${a% }))
      ((${b% } >= ${a% })) ||
        mismatch "$symbol: the segment's alignment (p2align) is lower than the compiler's" "$a" "$b" ;;
    linking.SegmentInfo.Name)
      base_section "${a% }" "$symbol"
      ref_base=$base
      base_section "${b% }" "$symbol"
      # An empty array holds no byte to load: the compiler may put it in .bss.
      [[ $ref_base == "$base" || ($ref_base == .bss && $base == .data &&
        ${facts[$ref|yaml:linking.SymbolTable.Size]} == "0 ") ]] || mismatch "$symbol: the segment's name" "$a" "$b" ;;
    *) [[ $a == "$b" ]] || mismatch "$symbol: $path (obj2yaml)" "$a" "$b" ;;
    esac
  done
}

# Reads Mach-O objects or images (at least two, llvm-readobj) into facts:
# header, "magic cputype subtype filetype flags"; platform, the platform
# commands; section:NUMBER (one-based) as "name segment type attributes
# alignment relocations address size offset"; symbol:NAME as "kind type
# section-number n_desc value", kind Extern, PrivateExtern or Local.
read_macho() {  # file...
  local key value
  llvm-readobj --file-headers --macho-version-min --sections --symbols "$@" | awk '
    function value_of(line) { sub(/^ *[A-Za-z0-9]+: */, "", line); return line }
    function last_word(line) { n = split(line, w, /[ ()]+/); return (w[n] == "") ? w[n - 1] : w[n] }
    /^File: / { if (file) print file "|platform\t" platform; file = substr($0, 7); platform = ""; next }
    /^MachHeader \{/ { in_header = 1; header = ""; next }
    in_header && /^  (Magic|CpuType|CpuSubType|FileType):/ { header = header value_of($0) "; " }
    in_header && /^  Flags \[/ { header = header "flags " last_word($0) }
    in_header && /^\}/ { print file "|header\t" header; in_header = 0 }
    /^MinVersion \{/ { in_platform = 1; next }
    in_platform && /^\}/ { platform = platform "| "; in_platform = 0 }
    in_platform { platform = platform value_of($0) " " }
    /^  Section \{/ { in_section = 1 }
    /^  Symbol \{/ { in_symbol = 1; kind = "Local" }
    in_section && /^    Index:/ { number = $2 + 1 }
    in_section && /^    Name:/ { name = $2 }
    in_section && /^    Segment:/ { segment = $2 }
    in_section && /^    Address:/ { address = $2 }
    in_section && /^    Size:/ { size = $2 }
    in_section && /^    Offset:/ { offset = $2 }
    in_section && /^    Alignment:/ { alignment = $2 }
    in_section && /^    RelocationCount:/ { relocations = $2 }
    in_section && /^    Type:/ { type = last_word($0) }
    in_section && /^    Attributes \[/ {
      print file "|section:" number "\t" name " " segment " " type " " last_word($0) " " alignment " " relocations " " address " " size " " offset
      in_section = 0 }
    in_symbol && /^    Name:/ { name = $2 }
    in_symbol && /^    PrivateExtern/ { kind = "PrivateExtern" }
    in_symbol && /^    Extern/ { if (kind == "Local") kind = "Extern" }
    in_symbol && /^    Type:/ { type = last_word($0) }
    in_symbol && /^    Section:/ { section = last_word($0) }
    in_symbol && /^    Flags \[/ { flags = last_word($0) }
    in_symbol && /^    Value:/ { print file "|symbol:" name "\t" kind " " type " " section " " flags " " $2; in_symbol = 0 }
    END { if (file) print file "|platform\t" platform }' > facts.tsv
  while IFS=$'\t' read -r key value; do
    facts[$key]=$value
  done < facts.tsv
}

# Compares the compiler's Mach-O object with datatools-run's, as compare_elf.
compare_macho() {  # reference object symbol
  local ref=$1 obj=$2 symbol=_$3 rs os rc oc
  [[ ${facts[$ref|header]} == "${facts[$obj|header]}" ]] ||
    mismatch "$symbol: Mach-O header" "${facts[$ref|header]}" "${facts[$obj|header]}"
  [[ ${facts[$ref|platform]} == "${facts[$obj|platform]}" ]] ||
    mismatch "$symbol: platform commands" "${facts[$ref|platform]:-(none)}" "${facts[$obj|platform]:-(none)}"

  local ref_symbol=${facts[$ref|symbol:$symbol]:-} obj_symbol=${facts[$obj|symbol:$symbol]:-}
  [[ -n $ref_symbol ]] || { problem "$symbol: the compiler's object has no such symbol"; return; }
  [[ -n $obj_symbol ]] || { mismatch "$symbol: no such symbol" "$ref_symbol" "(none)"; return; }
  read -ra rs <<< "$ref_symbol"  # kind type section n_desc value
  read -ra os <<< "$obj_symbol"
  [[ "${rs[0]} ${rs[1]} ${rs[3]}" == "${os[0]} ${os[1]} ${os[3]}" ]] ||
    mismatch "$symbol: the symbol's kind, type or n_desc (kind type section n_desc value)" "$ref_symbol" "$obj_symbol"

  local ref_section=${facts[$ref|section:$((rs[2]))]:-"? ? ? ? 0 0"} obj_section=${facts[$obj|section:$((os[2]))]:-"? ? ? ? 0 0"}
  read -ra rc <<< "$ref_section"  # name segment type attributes alignment relocations address
  read -ra oc <<< "$obj_section"
  alignment=$((1 << rc[4]))
  # The value within the section: both at its start, or the compiler's further in.
  ((os[4] - oc[6] == 0)) || mismatch "$symbol: not at its section's start" "$ref_symbol" "$obj_symbol"
  if [[ "${rc[*]:0:4}" != "${oc[*]:0:4}" ]]; then
    # An empty array holds no byte to load: the compiler puts it in __common.
    [[ $ref == data_0.* && ${rc[2]} == 0x1 && "${oc[*]:0:3}" == "__data __DATA 0x0" ]] ||
      mismatch "$symbol: its section's name, segment, type or attributes" "$ref_section" "$obj_section"
  fi
  ((oc[4] >= rc[4])) || mismatch "$symbol: its section's alignment is lower than the compiler's" "$ref_section" "$obj_section"
  ((oc[5] == 0)) || mismatch "$symbol: relocations" "$ref_section" "$obj_section"
}

# Links a Mach-O row's objects, the compiler's and datatools-run's, each
# with the checks, into a program or a dylib (ld64.lld, no SDK, no C
# library), and reads both images as a loader would place them: each
# array's symbol (llvm-nm) at the compiler's alignment, in a section of the
# same name in both, its file bytes there the input's. An iOS row's objects
# are also offered to a macOS link, which refuses them as it refuses the
# compiler's: the linker's own error. Prints what it finds; 1 on a mismatch.
check_macho_images() {  # compiler link arrays...
  local triple=${1#*--target=} link=$2
  shift 2
  local arrays=("$@") platform version system
  triple=${triple%% *}
  system=${triple#*-apple-}
  platform=${system%%[0-9]*}
  version=${system#"$platform"}
  version=${version%%-*}
  [[ $version == *.* ]] || version+=.0
  [[ $system != *-simulator ]] || platform+=-simulator
  local target=(-arch "${triple%%-*}" -platform_version "$platform" "$version" "$version")

  "${cc[@]}" -O2 -w -I. -DENTRY='"main.c"' -c ../check.c 2> cc.err ||
    { echo "    the checks do not compile: $(cat cc.err)"; return 1; }
  local side objects image images=() item name size access
  for side in ref obj; do
    objects=()
    for item in "${arrays[@]}"; do objects+=("${item%%:*}.$side.o"); done
    if [[ $link == shared ]]; then
      image=lib$side.dylib && "$ld64" "${target[@]}" -dylib -o "$image" check.o "${objects[@]}"
    else
      image=$side.image && "$ld64" "${target[@]}" -e _main -o "$image" check.o "${objects[@]}"
    fi > link.out 2>&1 || {
      problem "the $side image does not link: $(cat link.out)"
      continue
    }
    images+=("$image")
  done
  ((${#images[@]} == 2)) || return 1

  read_macho "${images[@]}"
  local key fields address alignment held section
  declare -A holder=()
  for image in "${images[@]}"; do
    declare -A at=()
    llvm-nm --defined-only "$image" > nm.out
    while read -r address _ name; do at[$name]=$((16#$address)); done < nm.out
    for item in "${arrays[@]}"; do
      IFS=: read -r name size access <<< "$item"
      address=${at[_$name]:-}
      [[ -n $address ]] || { problem "$image: no symbol _$name"; continue; }
      read -ra fields <<< "${facts[$name.ref.o|symbol:_$name]}"
      read -ra section <<< "${facts[$name.ref.o|section:$((fields[2]))]}"
      alignment=$((1 << section[4]))
      ((address % alignment == 0)) || problem "$image: _$name at $address, not aligned to $alignment"
      held=""
      for key in "${!facts[@]}"; do
        [[ $key == "$image|section:"* ]] || continue
        read -ra fields <<< "${facts[$key]}"  # name segment type attributes alignment relocations address size offset
        ((address >= fields[6] && address + size <= fields[6] + fields[7])) || continue
        ((size == 0 || address < fields[6] + fields[7])) || continue
        held="${fields[1]},${fields[0]}"
        ((size == 0)) || [[ ${fields[2]} != 0x1 ]] || problem "$image: _$name lies in a zero-fill section"
        cmp -s -n "$size" -i "$((fields[8] + address - fields[6])):0" "$image" "../in_$size" ||
          problem "$image: the bytes at _$name ($held) are not the input's"
        break
      done
      [[ -n $held ]] || problem "$image: _$name at $address lies in no section"
      ((size == 0)) || holder[$image:$name]=$held
    done
    unset at
  done
  for item in "${arrays[@]}"; do
    name=${item%%:*}
    [[ ${holder[${images[0]}:$name]:-} == "${holder[${images[1]}:$name]:-}" ]] ||
      mismatch "_$name: the section holding it in the image" "${holder[${images[0]}:$name]:-}" "${holder[${images[1]}:$name]:-}"
  done
  if [[ $link == shared ]]; then
    local a b
    a=$(llvm-nm -g --defined-only libref.dylib | awk '$3 ~ /data_/ { print $2, $3 }' | tr '\n' ' ')
    b=$(llvm-nm -g --defined-only libobj.dylib | awk '$3 ~ /data_/ { print $2, $3 }' | tr '\n' ' ')
    [[ $a == "$b" ]] || mismatch "the arrays the dylib exports (llvm-nm -g)" "${a:-none}" "${b:-none}"
  fi

  local refused=""
  if [[ $platform == ios ]]; then
    for side in ref obj; do
      objects=()
      for item in "${arrays[@]}"; do objects+=("${item%%:*}.$side.o"); done
      ! "$ld64" -arch "${triple%%-*}" -platform_version macos 11.0 11.0 -dylib -o macos.dylib "${objects[@]}" \
        > link.out 2>&1 || { problem "a macOS link takes the $side objects of iOS"; continue; }
      grep -q "^$ld64: error: ${objects[0]} has platform iOS, which is different from target platform macOS" link.out ||
        problem "a macOS link refuses the $side objects of iOS otherwise: $(head -c 300 link.out)"
    done
    refused=", refused by a macOS link as the compiler's"
  fi
  ((mismatches == 0)) || return 1
  echo "    ${#arrays[@]} arrays: the objects agree, both images hold the bytes at the arrays' addresses$refused (not run: no Mac here)"
}

# ---- one row -----------------------------------------------------------------

# Says what a program's exit status means.
status_meaning() {  # status arrays...
  local status=$1
  shift
  local arrays=("$@") what=(- "sizeof" "address alignment" "bytes")
  if ((status > 0 && status < 16 * ${#arrays[@]} && status % 16 >= 1 && status % 16 <= 3)); then
    echo "${arrays[status / 16]%%:*}: wrong ${what[status % 16]}"
  else
    echo "ended by status $status"
  fi
}

# The property notes of two linked ELF files, each on one line.
program_properties() {  # file file
  readelf -W -n "$1" "$2" | awk '
    /^File: / { if (file) print line; file = 1; line = "" }
    /Properties: / { sub(/.*Properties: */, ""); line = line $0 "; " }
    END { print line }'
}

# Compares, links and runs one row; prints what it finds, returns 1 on any mismatch.
check_row() {  # index
  local label compiler flags link launcher sizes
  IFS='|' read -r label compiler flags link launcher sizes <<< "${rows[$1]}"
  local dir=$scratch/row$1 cc arrays format=elf
  mkdir "$dir" && cd "$dir"
  read -ra cc <<< "$compiler $flags"
  case $sizes in
  huge) arrays=("${huge_arrays[@]}") ;;
  edges) arrays=("${edge_arrays[@]}") ;;
  all) arrays=("${all_arrays[@]}") ;;
  large) arrays=("${large_arrays[@]}") ;;
  around:*)
    local below=${sizes#around:}
    local above=$((below + 1))
    arrays=("data_$below:$below:writable" "data_$above:$above:writable" "rodata_$below:$below:read-only"
      "rodata_$above:$above:read-only")
    ;;
  *) arrays=("${few_arrays[@]}") ;;
  esac
  [[ $link != pe && $link != mingw ]] || format=coff
  [[ $link != wasm ]] || format=wasm
  [[ $compiler != *-apple-* ]] || format=macho
  echo "== $label: $compiler $flags"

  # mkarray's definitions (const in front for a read-only array) and the
  # template, compiled in one run of the compiler; -fno-lto changes nothing
  # in a definition compiled without LTO.
  local item name size access read_only sources=() status
  for item in "${arrays[@]}"; do
    IFS=: read -r name size access <<< "$item"
    status=0
    # Above mkarray's limit the text route's definition is the compiler's
    # input: the gate-free text, which the step's own tests check byte for byte.
    if ((size > 65535)); then
      "$run" mkarray "../in_$size" "$name.def" "$name" > run.out 2>&1 || status=$?
      ((status == 0)) || { problem "$name: the text route ended with $status: $(cat run.out)"; return 1; }
    else
      "$mkarray" "../in_$size" "$name.def" "$name" > run.out 2>&1 || status=$?
      ((status == 1)) || { problem "$name: mkarray ended with $status: $(cat run.out)"; return 1; }
    fi
    { [[ $access == writable ]] || printf 'const '; printf '%s\n' "$(< "$name.def")"; } > "$name.ref.c"
    sources+=("$name.ref.c")
  done
  "${cc[@]}" -w -fno-lto -c ../template.c "${sources[@]}" 2> cc.err ||
    { problem "the template or the definitions do not compile: $(cat cc.err)"; return 1; }

  # Each array by the object route, from the same input: the object alone,
  # straight from the input's bytes, which the readers then compare with the
  # compiler's; and beside the definition, which must give the same bytes.
  for item in "${arrays[@]}"; do
    IFS=: read -r name size access <<< "$item"
    read_only=()
    [[ $access == writable ]] || read_only=(--read-only)
    if ! "$run" --header "$name.h" --template template.o "${read_only[@]}" \
      object "../in_$size" "$name.obj.o" "$name" > run.out 2>&1; then
      problem "$name: datatools-run's object failed: $(cat run.out)"
    elif ! "$run" --header "$name.text.h" --object "$name.text.o" --template template.o "${read_only[@]}" \
      mkarray "../in_$size" "$name.c" "$name" > run.out 2>&1; then
      problem "$name: datatools-run failed: $(cat run.out)"
    elif [[ "$(< "$name.c")" != "$(< "$name.def")" ]]; then
      problem "$name: datatools-run's mkarray wrote another definition than mkarray alone"
    elif ! cmp -s "$name.obj.o" "$name.text.o" || ! cmp -s "$name.h" "$name.text.h"; then
      problem "$name: the object alone differs from the object beside the definition"
    fi
  done
  ((mismatches == 0)) || return 1

  local entries="" ref_objects=() obj_objects=() alignment
  for item in "${arrays[@]}"; do
    ref_objects+=("${item%%:*}.ref.o")
    obj_objects+=("${item%%:*}.obj.o")
  done
  "read_$format" "${ref_objects[@]}" "${obj_objects[@]}"
  : > arrays.h
  for item in "${arrays[@]}"; do
    IFS=: read -r name size access <<< "$item"
    alignment=1
    "compare_$format" "$name.ref.o" "$name.obj.o" "$name"
    printf '#include "%s.h"\n' "$name" >> arrays.h
    entries+=" ARRAY($name, $size, $alignment)"
  done
  echo "#define ARRAYS$entries" >> arrays.h
  if [[ $link == none ]]; then
    ((mismatches == 0)) || return 1
    echo "    ${#arrays[@]} arrays: the objects agree (not linked: no linker here for the target)"
    return 0
  fi
  [[ $format != macho ]] || { check_macho_images "$compiler" "$link" "${arrays[@]}"; return; }

  # The programs are made even when the objects differ: how they fail tells what a difference costs.
  # The checks with the entry in one object; a shared library holds the checks alone.
  local entry=main.c
  [[ $link != bare && $link != pe ]] || entry=start.c
  if [[ $link == shared ]]; then
    "${cc[@]}" -O2 -w -I. -c ../check.c ../main.c
  elif [[ $link == wasm ]]; then
    "${cc[@]}" -O2 -w -I. -c ../check.c
  else
    "${cc[@]}" -O2 -w -I. -DENTRY="\"$entry\"" -c ../check.c
  fi 2> cc.err || { echo "    the checks do not compile: $(cat cc.err)"; return 1; }
  # Clang here links with the system's linker, as gcc does: gcc drives it, and ld.lld links
  # the bare programs. Either way one start of Clang less for each link.
  local side objects program programs=() driver=("${cc[@]}") safe_seh=()
  [[ $compiler != clang ]] || driver=(gcc "${cc[@]:1}")
  # For i386 the linker is asked to check that every object declares safe exception handlers (@feat.00).
  [[ $compiler != *--target=i686* ]] || safe_seh=(/safeseh)
  # A module exports the checks and each array (its address, which Node reads);
  # wasm64 and shared memory are the linker's to be told.
  local wasm_link=(--no-entry --export=check_arrays)
  for item in "${arrays[@]}"; do wasm_link+=("--export=${item%%:*}"); done
  [[ $compiler != *wasm64* ]] || wasm_link+=(-mwasm64)
  [[ $flags != *-pthread* ]] || wasm_link+=(--shared-memory --max-memory=1048576)
  [[ $flags != *-fPIC* ]] || wasm_link+=(--experimental-pic -shared)
  for side in ref obj; do
    [[ $side == ref ]] && objects=("${ref_objects[@]}") || objects=("${obj_objects[@]}")
    case $link in
    exe) program=$side.prog && "${driver[@]}" -o "$program" check.o "${objects[@]}" ;;
    shared)
      program=$side.prog
      "${driver[@]}" -shared -o "lib$side.so" check.o "${objects[@]}" &&
        "${driver[@]}" -o "$program" main.o -L. -l"$side" -Wl,-rpath,"$dir" ;;
    bare)
      program=$side.prog
      if [[ ${cc[0]} == clang ]]; then
        ld.lld -static -e _start -o "$program" check.o "${objects[@]}"
      else
        "${cc[@]}" -nostdlib -static -o "$program" check.o "${objects[@]}"
      fi ;;
    pe) program=$side.exe && lld-link -nologo /nodefaultlib /entry:start /subsystem:console "${safe_seh[@]}" \
      /out:"$program" check.o "${objects[@]}" ;;
    mingw) program=$side.exe && x86_64-w64-mingw32-gcc -static -o "$program" check.o "${objects[@]}" ;;
    wasm) program=$side.wasm && wasm-ld "${wasm_link[@]}" -o "$program" check.o "${objects[@]}" ;;
    esac > link.out 2>&1 || {
      problem "the program with the $([[ $side == ref ]] && echo "compiler's objects" || echo objects) does not link: $(cat link.out)"
      continue
    }
    programs+=("$program")
  done
  ((${#programs[@]} == 2)) || return 1

  if [[ $link == exe || $link == bare || $link == shared ]]; then
    local a b
    if [[ $link == shared ]]; then
      { read -r a; read -r b; } < <(program_properties libref.so libobj.so)
      [[ $a == "$b" ]] || mismatch "the shared library's property notes" "$a" "$b"
      a=$(nm -D --defined-only libref.so | awk '$3 ~ /data_/ { print $2, $3 }' | tr '\n' ' ')
      b=$(nm -D --defined-only libobj.so | awk '$3 ~ /data_/ { print $2, $3 }' | tr '\n' ' ')
      [[ $a == "$b" ]] || mismatch "the arrays the shared library exports (nm -D)" "${a:-none}" "${b:-none}"
    else
      { read -r a; read -r b; } < <(program_properties ref.prog obj.prog)
      [[ $a == "$b" ]] || mismatch "the program's property notes" "$a" "$b"
    fi
  fi

  if [[ $launcher == - ]]; then
    ((mismatches == 0)) || return 1
    echo "    ${#arrays[@]} arrays: the objects agree, the programs link (not run here)"
    return 0
  fi
  local starter=() program_arguments=()
  case $launcher in
  native) ;;
  wine) starter=(env WINEDEBUG=-all wine) ;;
  node)
    starter=(node)
    # Node 20 runs a 64-bit memory only when asked to.
    [[ $compiler != *wasm64* ]] || starter+=(--experimental-wasm-memory64)
    starter+=(../run_wasm.mjs)
    program_arguments=("${arrays[@]}") ;;
  *) starter=("$launcher") ;;
  esac
  for program in "${programs[@]}"; do
    status=0
    "${starter[@]}" "./$program" "${program_arguments[@]}" > run.out 2>&1 || status=$?
    ((status == 0)) || problem "the program with the $([[ $program == ref.* ]] && echo "compiler's objects" || echo objects) fails: $(status_meaning "$status" "${arrays[@]}") $(head -c 300 run.out)"
  done
  ((mismatches == 0)) || return 1
  echo "    ${#arrays[@]} arrays: the objects agree, both programs run ($launcher)"
}

# ---- the rows, two at a time -------------------------------------------------
# Rows run under Wine first: they wait more than they compute.
order=()
for index in "${!rows[@]}"; do [[ ${rows[index]} != *'|wine|'* ]] || order+=("$index"); done
for index in "${!rows[@]}"; do [[ ${rows[index]} == *'|wine|'* ]] || order+=("$index"); done
left_out=()
for index in "${order[@]}"; do
  IFS='|' read -r label compiler flags link launcher sizes <<< "${rows[index]}"
  needs=()
  while read -r tool; do
    ! is_missing "$tool" || needs+=("$tool")
  done < <(tools_of "$compiler" "$link" -)
  if ((${#needs[@]} > 0)); then
    left_out+=("$label (no ${needs[*]})")
    continue
  fi
  # Without its launcher a row is still compared and linked.
  if [[ $launcher != - && $launcher != native ]] && is_missing "$launcher"; then
    left_out+=("$label: not run (no $launcher)")
    rows[index]="$label|$compiler|$flags|$link|-|$sizes"
  fi
  while (($(jobs -rp | wc -l) >= 2)); do wait -n || true; done
  (
    status=0
    check_row "$index" > "$scratch/row$index.log" 2>&1 || status=$?
    echo "$status" > "$scratch/row$index.status"
  ) &
done
wait

failed=0 passed=0
for index in "${!rows[@]}"; do
  [[ -e $scratch/row$index.status ]] || continue
  if [[ $(cat "$scratch/row$index.status") == 0 ]]; then
    passed=$((passed + 1))
    sed -n '2,$p' "$scratch/row$index.log" | sed "s/^    /ok      ${rows[index]%%|*}: /"
  else
    failed=$((failed + 1))
    sed "1s/^== /FAILED  /" "$scratch/row$index.log"
  fi
done
for label in "${left_out[@]}"; do echo "left out: $label"; done
echo "object equivalence: $passed rows agree, $failed differ, ${#left_out[@]} left out or not run"
((failed == 0)) || exit 1
((${#left_out[@]} == 0)) || exit 77

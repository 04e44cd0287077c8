// Mach-O: the target read from a template, and the object written for it.
#include "object_writer.hpp"
#include "template_reader.hpp"

const char* read_macho_target(const unsigned char* /*bytes*/, std::size_t /*size*/, ObjectTarget& /*target*/)
{
    return "the template is a Mach-O object; only ELF and COFF objects are made (take the text route)";
}

const char* write_macho_object(const char* /*path*/, const ObjectTarget& /*target*/, const ArrayObject& /*array*/)
{
    return "Mach-O objects are not written";
}

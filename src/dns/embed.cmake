# Turns the public suffix list into a C++ source: every line ends in a zero byte
# instead of a newline, so rules can point into the block as C strings.
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
string(REPLACE "0x0a," "0x00," hex "${hex}")
file(WRITE ${OUTPUT}.tmp
  "#include <cstddef>\n"
  "namespace Norvander::Dns {\n"
  "extern const unsigned char publicSuffixList[];\n"
  "extern const size_t publicSuffixListSize;\n"
  "alignas(16) const unsigned char publicSuffixList[] = {${hex}0x00};\n"
  "const size_t publicSuffixListSize = sizeof(publicSuffixList) - 1;\n"
  "}\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})

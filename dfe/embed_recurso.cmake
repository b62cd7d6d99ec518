# Writes a file's bytes into a C++ source as a byte array and its size, so the program
# carries the file inside it.
#   cmake -DSRC=<file> -DNAME=<identifier> -DOUT=<source> -P embed_recurso.cmake
file(READ ${SRC} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT}.tmp "#include <cstddef>\n\
extern const unsigned char ${NAME}[] = {${bytes}};\n\
extern const std::size_t ${NAME}Tamanho = ${size};\n")
file(RENAME ${OUT}.tmp ${OUT})

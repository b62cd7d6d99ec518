# Packs the NF-e schema files of SRC into one zip archive (entries at its root) and
# writes it as a byte array into OUT, so the program carries the archive inside it.
#   cmake -DSRC=<folder> -DZIP=<archive> -DOUT=<source> -P embed_schemas.cmake
# Run with SRC as the working directory, so the entries carry bare file names.
file(GLOB names RELATIVE ${SRC} ${SRC}/*)
list(SORT names)
file(ARCHIVE_CREATE OUTPUT ${ZIP} PATHS ${names} FORMAT zip)
file(READ ${ZIP} hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT}.tmp "#include <cstddef>\n\
extern const unsigned char kNfceSchemaArchive[] = {${bytes}};\n\
extern const std::size_t kNfceSchemaArchiveSize = ${size};\n")
file(RENAME ${OUT}.tmp ${OUT})

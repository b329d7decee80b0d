# cmake -DIN=file.js -DOUT=file.bin -P QuorvelGzipFile.cmake: OUT = IN compressed with gzip.
get_filename_component(out_dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${out_dir})
file(ARCHIVE_CREATE OUTPUT ${OUT} PATHS ${IN} FORMAT raw COMPRESSION GZip)

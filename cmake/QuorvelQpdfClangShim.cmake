# clang 14 (and 16) over libstdc++ 12 in C++20 cannot read qpdf 11's JSON.hh: the nested
# JSON_array's defaulted virtual destructor is defined inside class JSON, and clang instantiates
# the constexpr destructor of its std::vector<JSON> there, while JSON is still incomplete. When the
# compiler trips on it, a copy of the header whose destructor is defined after class JSON (the same
# defaulted destructor, so nothing changes for the library) goes first on the include path.
include(CheckCXXSourceCompiles)
set(_quorvel_qpdf_probe "#include <qpdf/QPDFObjectHandle.hh>\nint main() { return 0; }")
set(CMAKE_REQUIRED_DEFINITIONS -DPOINTERHOLDER_TRANSITION=4)
# Only whether the headers compile is asked: linking would need the library too.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
check_cxx_source_compiles("${_quorvel_qpdf_probe}" QUORVEL_QPDF_HEADERS_COMPILE)
if(NOT QUORVEL_QPDF_HEADERS_COMPILE)
  find_path(QUORVEL_QPDF_INCLUDE_DIR qpdf/JSON.hh)
  set(_quorvel_shim_dir ${CMAKE_BINARY_DIR}/qpdf-clang-shim)
  if(QUORVEL_QPDF_INCLUDE_DIR)
    file(READ ${QUORVEL_QPDF_INCLUDE_DIR}/qpdf/JSON.hh _quorvel_json_hh)
    set(_quorvel_in_class "virtual ~JSON_array() = default;")
    string(FIND "${_quorvel_json_hh}" "${_quorvel_in_class}" _quorvel_at)
    string(FIND "${_quorvel_json_hh}" "#endif // JSON_HH" _quorvel_end REVERSE)
    if(_quorvel_at GREATER -1 AND _quorvel_end GREATER -1)
      string(REPLACE "${_quorvel_in_class}" "inline virtual ~JSON_array();" _quorvel_json_hh "${_quorvel_json_hh}")
      string(REPLACE "#endif // JSON_HH" "inline JSON::JSON_array::~JSON_array() = default;\n\n#endif // JSON_HH"
        _quorvel_json_hh "${_quorvel_json_hh}")
      # Replaced only when it differs, so that configuring again rebuilds nothing.
      file(WRITE ${_quorvel_shim_dir}/JSON.hh.new "${_quorvel_json_hh}")
      file(MAKE_DIRECTORY ${_quorvel_shim_dir}/qpdf)
      file(COPY_FILE ${_quorvel_shim_dir}/JSON.hh.new ${_quorvel_shim_dir}/qpdf/JSON.hh ONLY_IF_DIFFERENT)
      set(CMAKE_REQUIRED_INCLUDES ${_quorvel_shim_dir})
      check_cxx_source_compiles("${_quorvel_qpdf_probe}" QUORVEL_QPDF_HEADERS_COMPILE_WITH_SHIM)
      unset(CMAKE_REQUIRED_INCLUDES)
      if(QUORVEL_QPDF_HEADERS_COMPILE_WITH_SHIM)
        include_directories(BEFORE SYSTEM ${_quorvel_shim_dir})
        set(QUORVEL_QPDF_HEADERS_COMPILE ON)
        message(STATUS "qpdf headers: read through ${_quorvel_shim_dir}/qpdf/JSON.hh")
      endif()
    endif()
  endif()
endif()
unset(CMAKE_REQUIRED_DEFINITIONS)
unset(CMAKE_TRY_COMPILE_TARGET_TYPE)

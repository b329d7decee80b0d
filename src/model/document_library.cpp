/*
 * Gives the abstract library interface its defaulted virtual destructor, defined out of line.
 */
#include "model/document_library.h"

ZRDocumentLibrary::~ZRDocumentLibrary() = default;

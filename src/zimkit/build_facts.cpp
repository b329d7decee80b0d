/*
 * Returns the build number macro, which must expand to a string literal.
 */
#include "zimkit/build_facts.h"

QString zimBuildVersion() { return QStringLiteral(QUORVEL_BUILD_NUMBER); }

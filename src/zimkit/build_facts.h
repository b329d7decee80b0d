// Facts about the running build that the app object does not carry.
#pragma once

#include <QString>

/// The build number of this build ("1"); the version itself is the application object's.
QString zimBuildVersion();

// What the web engine needs before its first page in this process.
#pragma once

/// Switches Chromium's sandbox off when running as root (it cannot start then); once per process,
/// before the engine's first page.
void prepareWebEngine();

function swiftParseFeatures(json, config) { return { success: false }; }
function swiftParseFound(json, config) { return { success: false }; }

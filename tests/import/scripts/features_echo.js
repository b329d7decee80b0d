// Stands in for the feature script: answers what it received. The PDF's author chooses the answer's
// "success": "answer false" gives false, "answer text" the text "true", anything else true.
function successFor(record) {
    if (record.author === "answer false") return false;
    if (record.author === "answer text") return "true";
    return true;
}

function swiftParseFeatures(json, config) {
    var record = JSON.parse(json);
    return { success: successFor(record), pages: record.pages.length, record: record, config: config,
        text: "from the script" };
}

function swiftParseFound(json, config) {
    var record = JSON.parse(json);
    return { success: true, pages: record.pages.length, record: record, config: config };
}

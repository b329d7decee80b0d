// The feature script: finds the facts of a receipt or invoice (date, gross, tax, rates, IBAN, currency)
// and the positioned values of a page. The finding itself is native code, reached through the object
// "qvFeatureAnalysis" that the application gives this script; the script keeps the entry points and
// writes one debug line per analysis when the configuration asks for it.
//
// json: the document's text layer record as JSON text; config: the configuration object.

function countOf(list) {
    return Array.isArray(list) ? list.length : 0;
}

function swiftParseFeatures(json, config) {
    var answer = qvFeatureAnalysis.parseFeatures(json, config);
    if (config && config.debug) {
        nativeLogInfo(16, "features.js", "#js document analysis: success " + answer.success + ", "
            + countOf(answer.found) + " found values");
    }
    return answer;
}

function swiftParseFound(json, config) {
    var answer = qvFeatureAnalysis.parseFound(json, config);
    if (config && config.debug) {
        nativeLogInfo(16, "features.js", "#js page analysis: " + countOf(answer.found) + " found values");
    }
    return answer;
}

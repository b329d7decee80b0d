// Functions the bridge tests call: one per kind of answer.
function echo(a, b) { return { first: a, second: b, count: arguments.length }; }
function number() { return 5; }
function nothing() {}
function nullish() { return null; }
function list() { return [1, 2]; }
function nested() { var o = { name: "outer", items: [{ rate: 19, amount: 3.8 }, null], f: function () {} }; return o; }
function fail() { throw new TypeError("bad input"); }
function loop() { while (true) {} }
function log(level) { nativeLogInfo(level, "bridge.js", "hello from the script"); return {}; }
function logUnusable() {
    nativeLogInfo("high", "bridge.js", "level is no number");
    nativeLogInfo(16, undefined, "no source");
    nativeLogInfo(16, "bridge.js");
    return {};
}

function asyncResolve(resolve, reject, value) { resolve({ value: value }); resolve({ value: "second" }); reject("late"); }
function asyncReject(resolve, reject, text) { reject(text); resolve({ value: "after" }); }
function asyncThrow(resolve, reject) { throw new Error("thrown"); }
function asyncNever(resolve, reject) {}
function asyncLoop(resolve, reject) { while (true) {} }
function asyncLater(resolve, reject) { Promise.resolve(3).then(function (v) { resolve({ value: v }); }); }
var kept;
function asyncKeep(resolve, reject) { kept = resolve; }
function callKept() { kept({ value: "late" }); return { called: true }; }
// `this` of a plain call is the global object (the engine has no globalThis).
function leave() {
    leftBehind = { secret: 1 };
    this.alsoLeft = 2;
    kept = "set";
    Array.prototype.leaked = 3;
    Math.max = null;
    JSON = null;
    return {};
}
function look() {
    return { leftBehind: typeof leftBehind, alsoLeft: typeof alsoLeft, kept: typeof kept,
        json: typeof JSON.stringify, leaked: typeof [].leaked, max: typeof Math.max };
}

// Top-level bindings that stay in an engine after its globals are cleaned.
let counter = 0;
const step = 1;
function bump() { counter += step; return { counter: counter }; }

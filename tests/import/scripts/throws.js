function defined() { return {}; }
throw new Error("at load");

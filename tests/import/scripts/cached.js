function hello() { return { hello: "cached" }; }

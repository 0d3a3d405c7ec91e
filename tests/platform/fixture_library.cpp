// A library for the loading tests to load: it exports one function.
extern "C" int platform_fixture_answer() { return 42; }

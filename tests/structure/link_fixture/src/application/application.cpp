// Strong definitions that code in lower folders calls, the first with a weak twin in the engine.
int KVFixtureEither() { return 4; }
void KVFixtureApplicationHook() {}

// Functions the engine's login calls; the weak one gives way to a strong definition at link time.
__attribute__((weak)) int KVFixtureEither() { return 1; }

int KVFixtureEngineOwn() { return 2; }

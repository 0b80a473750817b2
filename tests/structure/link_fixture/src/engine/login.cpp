// A class the engine declares and the connections define.
struct KVFixtureFactory {
    static int Standard();
};

// Defined in the engine (weakly) and in the application: the engine's own.
int KVFixtureEither();
// Within the engine.
int KVFixtureEngineOwn();

int KVFixtureLogin() { return KVFixtureFactory::Standard() + KVFixtureEither() + KVFixtureEngineOwn(); }

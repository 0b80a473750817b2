// Up, inside the engine: only the manager defines it, and the engine's parts
// keep their own ranks.
int KVFixtureManagerPost();

int KVFixturePosting() { return KVFixtureManagerPost(); }

int KVFixtureRegistry(const char* text);

// Down: the catalogue calls the registry.
void KVFixtureCatalogueRows() { KVFixtureRegistry("rows"); }

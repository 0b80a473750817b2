#include <cstring>

// Up: only the catalogue defines it.
void KVFixtureCatalogueRows();
void KVFixtureText();

// Down, and to the C library (defined by no object: not judged).
int KVFixtureRegistry(const char* text)
{
    KVFixtureText();
    KVFixtureCatalogueRows();
    return static_cast<int>(std::strlen(text));
}

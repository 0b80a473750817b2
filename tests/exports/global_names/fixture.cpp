// A small library for the global-name check's own test: one of each kind of
// symbol the check meets. The names that it must report are planted in the
// second half, marked "reported"; everything before them must pass.

#include <string>
#include <typeinfo>
#include <vector>

// The library's prefixes and its namespace.
class KVFixtureValue {
public:
    virtual ~KVFixtureValue();
    int value = 0;
};
KVFixtureValue::~KVFixtureValue() = default;

int OMBXFixtureCount = 1;
extern "C" int KVFixtureCFunction(void) { return OMBXFixtureCount; }

namespace ombx {
int FIXTURE_TOPIC = 2;
void sleepMilliseconds(int) {}
class MatrixRow {
public:
    explicit MatrixRow(unsigned short id);
    virtual ~MatrixRow();
    unsigned short id;
};
MatrixRow::MatrixRow(unsigned short rowId) : id(rowId) {}
MatrixRow::~MatrixRow() = default;

// A guard variable and a static local; a standard container of a library
// type; the type info of a function type.
int Counted()
{
    static std::vector<KVFixtureValue> values(3);
    return static_cast<int>(values.size());
}
const std::type_info& FunctionType() { return typeid(std::string(*)(const std::string&)); }
}  // namespace ombx

// A member class template of the library over a member's address.
class KVFixtureManager {
public:
    void beat() {}
    template <void (KVFixtureManager::*)()>
    struct Flow {
        virtual ~Flow() = default;
    };
    static void* MakeFlow();
};
void* KVFixtureManager::MakeFlow() { return new Flow<&KVFixtureManager::beat>; }

// The type info of a function type over a type local to a function of the
// library (a closure in a template's instance).
template <class T>
const std::type_info& KVFixtureLocalType()
{
    auto local = [](T) {};
    return typeid(void (*)(decltype(local)));
}
template const std::type_info& KVFixtureLocalType<int>();

// Functions at global scope whose parameters name a library type.
void Commit(KVFixtureValue& value) { ++value.value; }
bool operator==(const KVFixtureValue& a, const KVFixtureValue& b) { return a.value == b.value; }
std::string operator+(const std::string& s, const ombx::MatrixRow& row) { return s + std::to_string(row.id); }

// Planted global names.
int PLANTED_TOPIC = 3;                                  // reported
void plantedSleep(int) {}                               // reported
extern "C" int plantedCFunction(void) { return 4; }     // reported
void plantedCommit(std::string& text) { text += "!"; }  // reported: names no library type
class PlantedRow {                                      // reported
public:
    explicit PlantedRow(unsigned short id);
    unsigned short id;
};
PlantedRow::PlantedRow(unsigned short rowId) : id(rowId) {}
bool operator<(const PlantedRow& a, const PlantedRow& b) { return a.id < b.id; }  // reported as "operator lt"
const std::type_info& PlantedPointerType() { return typeid(PlantedRow*); }        // reported, and its type info

// Fuzzes one provider's Service (the provider named by KEL_FUZZ_PROVIDER)
// through the framework exports, as a host drives it: arbitrary bytes as the
// source value of every column type, under every method and set of flags.
//
// Input: byte 0 picks the column type, byte 1 the method, byte 2 the value of
// the provider's flags operand, byte 3 which optional operands are given;
// the rest is the value, copied into a source buffer of the column's size
// (longer values keep their length: providers must check it). One instance
// per setting is started on first use and kept.
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "column_type.h"
#include "kel_host.h"
#include "provider_setups.h"

namespace {

const int16_t kTypes[] = {KEL_DT_CHAR, KEL_DT_VARCHAR, KEL_DT_CHARZ, KEL_DT_WCHAR, KEL_DT_WVARCHAR, KEL_DT_WCHARZ,
                          KEL_DT_INT64, KEL_DT_UINT64, KEL_DT_INT32, KEL_DT_UINT32, KEL_DT_DECIMAL, KEL_DT_DATE,
                          KEL_DT_TIME, KEL_DT_TIMESTAMP, KEL_DT_DATE_CHARZ, KEL_DT_DATE_WCHARZ, KEL_DT_DOUBLE,
                          KEL_DT_FLOAT, KEL_DT_INT16, KEL_DT_UINT16, KEL_DT_INT8, KEL_DT_UINT8, KEL_DT_DATE_CHAR,
                          KEL_DT_DATE_VARCHAR, KEL_DT_DATE_WCHAR, KEL_DT_DATE_WVARCHAR, KEL_DT_NUMERIC};
const int32_t kMethods[] = {VRAX_METHOD_MASK, VRAX_METHOD_RANDOM, VRAX_METHOD_DEFAULT};
using kelsetup::kTextLength;

kelsetup::LookupPlace g_lookup;

// One started instance and the Init block it keeps pointers into.
struct Started {
    std::unique_ptr<kelhost::Init> init;
    std::unique_ptr<kelhost::Instance> instance;
    kelmask::ColumnType type;
};

Started *Instance(uint8_t typeByte, uint8_t methodByte, uint8_t flags, uint8_t optional) {
    static std::map<std::tuple<uint8_t, uint8_t, uint8_t, uint8_t>, Started> started;
    auto key = std::make_tuple(typeByte, methodByte, flags, optional);
    auto it = started.find(key);
    if (it != started.end()) return it->second.instance ? &it->second : nullptr;
    // Too many distinct settings would only grow memory: start over.
    if (started.size() > 512) started.clear();
    Started &s = started[key];
    s.type.code = kTypes[typeByte % (sizeof kTypes / sizeof kTypes[0])];
    s.type.length = kTextLength;
    s.type.precision = 12;
    s.type.scale = 2;
    s.init = std::make_unique<kelhost::Init>();
    kelsetup::Configure(*s.init, KEL_FUZZ_PROVIDER, s.type.code, flags, optional, g_lookup, s.type.precision,
                        s.type.scale);
    s.init->ops.add(VRAX_OPR_METHOD, kMethods[methodByte % 3]);
    auto instance = std::make_unique<kelhost::Instance>(KEL_FUZZ_PROVIDER, *s.init);
    if (instance->rc() != 0) {
        kelhost::ReadErrors(0);  // the refusal's errors, read as a host does
        return nullptr;
    }
    s.instance = std::move(instance);
    return &s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    static kelhost::Framework framework;
    // libFuzzer keeps reading the coverage counters of every instrumented
    // library it has seen: the plug-in must stay mapped when its last
    // instance ends and the framework unloads it.
    std::string plugin = std::string(KEL_LIB_DIR) + "/libKEL" + KEL_FUZZ_PROVIDER + "PrvLib.so";
    dlopen(plugin.c_str(), RTLD_NOW | RTLD_NODELETE);
    if (std::string(KEL_FUZZ_PROVIDER) == "LKP") {
        static lkptest::TempDir folder;
        g_lookup = kelsetup::MakeLookupTable(folder.path);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4 || size > 4096) return 0;
    Started *s = Instance(data[0], data[1], data[2], data[3]);
    if (!s) return 0;
    const uint8_t *value = data + 4;
    size_t length = size - 4;
    // kelmask's sizes cover the types it reads; the others get room for a
    // text of the column's length, wide, with its terminator.
    int32_t capacity = kelmask::ValueCapacity(s->type);
    if (capacity == 0) capacity = (kTextLength + 2) * 2;
    // The source buffer is the column's size, or the value's when longer
    // (its length says so), zero-padded so that terminated types end.
    kelhost::Value v = kelhost::Value::raw(value, length);
    kelhost::Value second = kelhost::Value::charz(std::string(reinterpret_cast<const char *>(value),
                                                              std::min<size_t>(length, kTextLength)));
    kelhost::RowSetBuilder rows({{capacity + 4, capacity}, {kTextLength + 1, kTextLength + 1},
                                 {kTextLength + 1, kTextLength + 1}, {4, 4}});
    if (second.bytes.size() > kTextLength + 1 || std::memchr(value, 0, std::min<size_t>(length, kTextLength)))
        second = kelhost::Value::null();
    rows.row({v, second, kelhost::Value::charz("x"), kelhost::Value::of(int32_t{0})});
    rows.row({kelhost::Value::null(), kelhost::Value::null(), kelhost::Value::null(), kelhost::Value::null()});
    RowSet *set = rows.get(length % 2 == 1);
    Provider_Service(s->instance->token(), VRAX_METHOD_DEFAULT, 0, set);
    kelhost::ReadErrors(s->instance->token());
    return 0;
}

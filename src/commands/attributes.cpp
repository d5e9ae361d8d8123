#include "commands/attributes.h"

#include <cstring>

#include "commands/handle_commands.h"
#include "host/error_handler.h"
#include "oci/oci_api.h"
#include "registry/handle_records.h"
#include "registry/handle_registry.h"

namespace tova {
namespace {

// Attributes of every handle and descriptor kind except parameter
// descriptors: {attribute number, class, record kind of a class 5 value}.
constexpr AttributeRow kHandleAttributes[] = {
    // class 1
    {3, 1, 0},    // OCI_ATTR_NONBLOCKING_MODE
    {32, 1, 0},   // OCI_ATTR_CHARSET_FORM
    {44, 1, 0},   // OCI_ATTR_IN_V8_MODE
    // class 3
    {4, 3, 0},    // OCI_ATTR_SQLCODE
    {10, 3, 0},   // OCI_ATTR_SQLFNCODE
    {16, 3, 0},   // OCI_ATTR_PDSCL
    {24, 3, 0},   // OCI_ATTR_STMT_TYPE
    {31, 3, 0},   // OCI_ATTR_CHARSET_ID
    {129, 3, 0},  // OCI_ATTR_PARSE_ERROR_OFFSET
    // class 4
    {1, 4, 0},    // OCI_ATTR_FNCODE
    {143, 4, 0},  // OCI_ATTR_SERVER_STATUS
    {9, 4, 0},    // OCI_ATTR_ROW_COUNT
    {11, 4, 0},   // OCI_ATTR_PREFETCH_ROWS
    {13, 4, 0},   // OCI_ATTR_PREFETCH_MEMORY
    {15, 4, 0},   // OCI_ATTR_CHAR_COUNT
    {18, 4, 0},   // OCI_ATTR_PARAM_COUNT
    {34, 4, 0},   // OCI_ATTR_CACHE_OPT_SIZE
    {35, 4, 0},   // OCI_ATTR_CACHE_MAX_SIZE
    {42, 4, 0},   // OCI_ATTR_ROWS_RETURNED
    {45, 4, 0},   // OCI_ATTR_LOBEMPTY
    // class 5
    {5, 5, OCI_HTYPE_ENV},          // OCI_ATTR_ENV
    {6, 5, OCI_HTYPE_SERVER},       // OCI_ATTR_SERVER
    {7, 5, OCI_HTYPE_SESSION},      // OCI_ATTR_SESSION
    {8, 5, OCI_HTYPE_TRANS},        // OCI_ATTR_TRANS
    {19, 5, kRowIdKind},            // OCI_ATTR_ROWID
    {27, 5, kTransactionIdKind},    // OCI_ATTR_XID
    {36, 5, kPinOptionKind},        // OCI_ATTR_PINOPTION
    {37, 5, kDurationKind},         // OCI_ATTR_ALLOC_DURATION
    {38, 5, kDurationKind},         // OCI_ATTR_PIN_DURATION
    {43, 5, kCallbackKind},         // OCI_ATTR_FOCBK
    {124, 5, OCI_DTYPE_PARAM},      // OCI_ATTR_PARAM
    // class 6
    {2, 6, 0},    // OCI_ATTR_OBJECT
    // class 7
    {33, 7, 0},   // OCI_ATTR_MAXDATA_SIZE
    // class 8
    {22, 8, 0},   // OCI_ATTR_USERNAME
    {23, 8, 0},   // OCI_ATTR_PASSWORD
    {25, 8, 0},   // OCI_ATTR_INTERNAL_NAME
    {26, 8, 0},   // OCI_ATTR_EXTERNAL_NAME
    {29, 8, 0},   // OCI_ATTR_TRANS_NAME
    {144, 8, 0},  // OCI_ATTR_STATEMENT
};

// Attributes of parameter descriptors (kind 53).
constexpr AttributeRow kParameterAttributes[] = {
    // class 0
    {101, 0, 0},  // OCI_ATTR_UNK
    // class 1
    {105, 1, 0},  // OCI_ATTR_CLUSTERED
    {106, 1, 0},  // OCI_ATTR_PARTITIONED
    {107, 1, 0},  // OCI_ATTR_INDEX_ONLY
    {116, 1, 0},  // OCI_ATTR_ORDER
    {123, 1, 0},  // OCI_ATTR_PTYPE
    {5, 1, 0},    // OCI_ATTR_PRECISION
    {7, 1, 0},    // OCI_ATTR_IS_NULL
    {32, 1, 0},   // OCI_ATTR_CHARSET_FORM
    {212, 1, 0},  // OCI_ATTR_HAS_DEFAULT
    {214, 1, 0},  // OCI_ATTR_RADIX
    {219, 1, 0},  // OCI_ATTR_IS_INCOMPLETE_TYPE
    {220, 1, 0},  // OCI_ATTR_IS_SYSTEM_TYPE
    {221, 1, 0},  // OCI_ATTR_IS_PREDEFINED_TYPE
    {222, 1, 0},  // OCI_ATTR_IS_TRANSIENT_TYPE
    {223, 1, 0},  // OCI_ATTR_IS_SYSTEM_GENERATED_TYPE
    {224, 1, 0},  // OCI_ATTR_HAS_NESTED_TABLE
    {225, 1, 0},  // OCI_ATTR_HAS_LOB
    {226, 1, 0},  // OCI_ATTR_HAS_FILE
    {236, 1, 0},  // OCI_ATTR_IS_SELFISH
    {237, 1, 0},  // OCI_ATTR_IS_VIRTUAL
    {238, 1, 0},  // OCI_ATTR_IS_INLINE
    {239, 1, 0},  // OCI_ATTR_IS_CONSTANT
    {240, 1, 0},  // OCI_ATTR_HAS_RESULT
    {241, 1, 0},  // OCI_ATTR_IS_CONSTRUCTOR
    {242, 1, 0},  // OCI_ATTR_IS_DESTRUCTOR
    {243, 1, 0},  // OCI_ATTR_IS_OPERATOR
    {244, 1, 0},  // OCI_ATTR_IS_MAP
    {245, 1, 0},  // OCI_ATTR_IS_ORDER
    {246, 1, 0},  // OCI_ATTR_IS_RNDS
    {247, 1, 0},  // OCI_ATTR_IS_RNPS
    {248, 1, 0},  // OCI_ATTR_IS_WNDS
    {249, 1, 0},  // OCI_ATTR_IS_WNPS
    // class 2
    {6, 2, 0},    // OCI_ATTR_SCALE
    // class 3
    {102, 3, 0},  // OCI_ATTR_NUM_COLS
    {120, 3, 0},  // OCI_ATTR_NUM_ATTRS
    {121, 3, 0},  // OCI_ATTR_NUM_PARAMS
    {125, 3, 0},  // OCI_ATTR_OVERLOAD_ID
    {1, 3, 0},    // OCI_ATTR_DATA_SIZE
    {2, 3, 0},    // OCI_ATTR_DATA_TYPE
    {11, 3, 0},   // OCI_ATTR_POSITION
    {31, 3, 0},   // OCI_ATTR_CHARSET_ID
    {210, 3, 0},  // OCI_ATTR_OVERLOAD
    {211, 3, 0},  // OCI_ATTR_LEVEL
    {216, 3, 0},  // OCI_ATTR_TYPECODE
    {217, 3, 0},  // OCI_ATTR_COLLECTION_TYPECODE
    // class 4
    {104, 4, 0},  // OCI_ATTR_RDBA
    {122, 4, 0},  // OCI_ATTR_OBJID
    {213, 4, 0},  // OCI_ATTR_IOMODE
    {215, 4, 0},  // OCI_ATTR_NUM_ARGS
    {228, 4, 0},  // OCI_ATTR_NUM_TYPE_ATTRS
    {230, 4, 0},  // OCI_ATTR_NUM_TYPE_METHODS
    {234, 4, 0},  // OCI_ATTR_NUM_ELEMS
    {235, 4, 0},  // OCI_ATTR_ENCAPSULATION
    // class 5
    {103, 5, OCI_DTYPE_PARAM},     // OCI_ATTR_LIST_COLUMNS
    {108, 5, OCI_DTYPE_PARAM},     // OCI_ATTR_LIST_ARGUMENTS
    {109, 5, OCI_DTYPE_PARAM},     // OCI_ATTR_LIST_SUBPROGRAMS
    {110, 5, kTypeReferenceKind},  // OCI_ATTR_REF_TDO
    {124, 5, OCI_DTYPE_PARAM},     // OCI_ATTR_PARAM
    {229, 5, OCI_DTYPE_PARAM},     // OCI_ATTR_LIST_TYPE_ATTRS
    {231, 5, OCI_DTYPE_PARAM},     // OCI_ATTR_LIST_TYPE_METHODS
    // class 8
    {111, 8, 0},  // OCI_ATTR_LINK
    {118, 8, 0},  // OCI_ATTR_TYPE_SCHEMA
    {4, 8, 0},    // OCI_ATTR_NAME
    {8, 8, 0},    // OCI_ATTR_TYPE_NAME
    {9, 8, 0},    // OCI_ATTR_SCHEMA_NAME
    {10, 8, 0},   // OCI_ATTR_SUB_NAME
    {218, 8, 0},  // OCI_ATTR_VERSION
    // class 10
    {50, 10, 0},   // OCI_ATTR_COMPLEXOBJECTCOMP_TYPE
    {227, 10, 0},  // OCI_ATTR_COLLECTION_ELEMENT
    {232, 10, 0},  // OCI_ATTR_MAP_METHOD
    {233, 10, 0},  // OCI_ATTR_ORDER_METHOD
    // class 11
    {112, 11, 0},  // OCI_ATTR_MIN
    {113, 11, 0},  // OCI_ATTR_MAX
    {114, 11, 0},  // OCI_ATTR_INCR
    {115, 11, 0},  // OCI_ATTR_CACHE
    {117, 11, 0},  // OCI_ATTR_HW_MARK
    {119, 11, 0},  // OCI_ATTR_TIMESTAMP
    {53, 11, 0},   // OCI_ATTR_COMPLEXOBJECT_COLL_OUTOFLINE
    // class 12
    {126, 12, 0},  // OCI_ATTR_TABLESPACE
    // class 13
    {51, 13, 0},   // OCI_ATTR_COMPLEXOBJECTCOMP_TYPE_LEVEL
    {52, 13, 0},   // OCI_ATTR_COMPLEXOBJECT_LEVEL
};

static_assert(sizeof kHandleAttributes / sizeof kHandleAttributes[0] == 39);
static_assert(sizeof kParameterAttributes / sizeof kParameterAttributes[0] == 82);

// How the value of each class travels.
enum class ValueForm : uint8_t {
  kNone,     // refused by the longint commands
  kNumber,   // an unsigned number of `width` bytes
  kHandle,   // a handle or descriptor: id with a record
  kPointer,  // a pointer: id without record
  kOciNumber,
  kText,     // only through the text commands
};

struct ClassForm {
  ValueForm form;
  uint8_t width;  // bytes of a kNumber value
  bool settable;  // OCIAttrSet takes it
};

// Indexed by class number.
constexpr ClassForm kClassForms[] = {
    /* 0 */ {ValueForm::kNone, 0, false},
    /* 1 */ {ValueForm::kNumber, 1, true},
    /* 2 */ {ValueForm::kNumber, 1, false},
    /* 3 */ {ValueForm::kNumber, 2, true},
    /* 4 */ {ValueForm::kNumber, 4, true},
    /* 5 */ {ValueForm::kHandle, 0, true},
    /* 6 */ {ValueForm::kNumber, 2, true},
    /* 7 */ {ValueForm::kNumber, 4, true},
    /* 8 */ {ValueForm::kText, 0, false},
    /* 9 */ {ValueForm::kNone, 0, false},
    /* 10 */ {ValueForm::kPointer, 0, true},
    /* 11 */ {ValueForm::kOciNumber, 0, false},
    /* 12 */ {ValueForm::kNumber, 2, false},
    /* 13 */ {ValueForm::kNone, 0, false},
};

constexpr int32_t kTextClass = 8;
constexpr std::size_t kSetTextBuffer = 1024;
constexpr std::size_t kGetTextBuffer = 256;
constexpr ub4 kGetTextMax = 255;

ClassForm FormOf(int32_t cls) {
  if (cls < 0 || static_cast<std::size_t>(cls) >= sizeof kClassForms / sizeof kClassForms[0]) {
    return kClassForms[0];
  }
  return kClassForms[cls];
}

// Parameters shared by the four commands.
struct AttrCall {
  HandleId targetId;
  void* target;
  int32_t kind;
  ub4 attribute;
  HandleId errorId;
  OCIError* error;
};

// Reads them. A target without record takes the failure path with -1, and
// false comes back.
bool ReadAttrCall(CommandParams& params, AttrCall& call) {
  call.targetId = GetLongintParam(params, 1);
  call.target = LookupHandle(call.targetId);
  call.kind = FindRecord(call.targetId);
  call.attribute = static_cast<ub4>(GetLongintParam(params, 3));
  call.errorId = GetLongintParam(params, 4);
  call.error = static_cast<OCIError*>(LookupHandle(call.errorId));
  if (call.kind != 0) return true;
  FailCommand(params, -1, 0);
  return false;
}

}  // namespace

const AttributeRow* HandleAttributeTable(std::size_t* count) {
  if (count != nullptr) *count = sizeof kHandleAttributes / sizeof kHandleAttributes[0];
  return kHandleAttributes;
}

const AttributeRow* ParameterAttributeTable(std::size_t* count) {
  if (count != nullptr) *count = sizeof kParameterAttributes / sizeof kParameterAttributes[0];
  return kParameterAttributes;
}

AttributeClassInfo LookupAttributeClass(int32_t kind, uint32_t attribute) {
  if (kind == 0) return {0, 0};
  std::size_t count = 0;
  const AttributeRow* rows =
      kind == OCI_DTYPE_PARAM ? ParameterAttributeTable(&count) : HandleAttributeTable(&count);
  for (std::size_t i = 0; i < count; ++i) {
    if (rows[i].attribute == attribute) return {rows[i].cls, rows[i].kind};
  }
  return {0, 0};
}

namespace cmd {

void OCIAttrSet(CommandParams& params, int32_t) {
  AttrCall call{};
  if (!ReadAttrCall(params, call)) return;
  int32_t value = GetLongintParam(params, 2);
  ClassForm form = FormOf(LookupAttributeClass(call.kind, call.attribute).cls);
  if (!form.settable) {
    FailCommand(params, -2, 0);
    return;
  }
  ub1 byteValue = static_cast<ub1>(value);
  ub2 shortValue = static_cast<ub2>(value);
  ub4 intValue = static_cast<ub4>(value);
  void* attribute = nullptr;
  if (form.form == ValueForm::kHandle || form.form == ValueForm::kPointer) {
    attribute = LookupHandle(value);  // the handle itself is the value
  } else if (form.width == 1) {
    attribute = &byteValue;
  } else if (form.width == 2) {
    attribute = &shortValue;
  } else {
    attribute = &intValue;
  }
  sword status = oci::OCIAttrSet(call.target, static_cast<ub4>(call.kind), attribute, 0,
                                 call.attribute, call.error);
  FinishCommand(params, status, call.errorId);
}

// Any attribute may be set from text; the class is not consulted.
void OCIAttrSetText(CommandParams& params, int32_t) {
  AttrCall call{};
  if (!ReadAttrCall(params, call)) return;
  char text[kSetTextBuffer];
  GetStringParam(params, 2, text);
  sword status = oci::OCIAttrSet(call.target, static_cast<ub4>(call.kind), text,
                                 static_cast<ub4>(strnlen(text, sizeof text)), call.attribute,
                                 call.error);
  FinishCommand(params, status, call.errorId);
}

// Parameter 2 (and for handle values the record) is written whatever the
// status; after a failed call it holds 0 unless OCI wrote the value.
void OCIAttrGet(CommandParams& params, int32_t) {
  AttrCall call{};
  if (!ReadAttrCall(params, call)) return;
  AttributeClassInfo info = LookupAttributeClass(call.kind, call.attribute);
  ClassForm form = FormOf(info.cls);
  auto kind = static_cast<ub4>(call.kind);
  ub4 size = 0;
  sword status = OCI_SUCCESS;
  switch (form.form) {
    case ValueForm::kNumber: {
      uint8_t bytes[4] = {};
      status = oci::OCIAttrGet(call.target, kind, bytes, &size, call.attribute, call.error);
      uint32_t value = 0;
      if (form.width == 1) {
        value = bytes[0];
      } else if (form.width == 2) {
        uint16_t v16 = 0;
        std::memcpy(&v16, bytes, sizeof v16);
        value = v16;
      } else {
        std::memcpy(&value, bytes, sizeof value);
      }
      SetLongintParam(params, 2, static_cast<int32_t>(value));
      break;
    }
    case ValueForm::kHandle:
    case ValueForm::kPointer: {
      void* pointer = nullptr;
      status = oci::OCIAttrGet(call.target, kind, &pointer, &size, call.attribute, call.error);
      HandleId id = RegisterHandle(pointer);
      SetLongintParam(params, 2, id);
      if (form.form == ValueForm::kHandle && id != 0) {
        // Parameter descriptors belong to the handle they were read from.
        SetRecord(id, info.kind, info.kind == OCI_DTYPE_PARAM ? call.targetId : 0);
      }
      break;
    }
    case ValueForm::kOciNumber: {
      OCINumber number{};
      status = oci::OCIAttrGet(call.target, kind, &number, &size, call.attribute, call.error);
      if (status == OCI_SUCCESS) {
        double real = 0;
        status = oci::OCINumberToReal(call.error, &number, sizeof real, &real);
      }
      break;
    }
    case ValueForm::kNone:
    case ValueForm::kText:
      FailCommand(params, -2, 0);
      return;
  }
  FinishCommand(params, status, call.errorId);
}

// Only text attributes (class 8); at most 255 characters reach parameter 2.
void OCIAttrGetText(CommandParams& params, int32_t) {
  AttrCall call{};
  if (!ReadAttrCall(params, call)) return;
  if (LookupAttributeClass(call.kind, call.attribute).cls != kTextClass) {
    FailCommand(params, -1, 0);
    return;
  }
  const char* value = nullptr;
  ub4 length = kGetTextMax;
  sword status = oci::OCIAttrGet(call.target, static_cast<ub4>(call.kind), &value, &length,
                                 call.attribute, call.error);
  FinishCommand(params, status, call.errorId, [&] {
    char text[kGetTextBuffer] = {};
    if (value != nullptr) {  // a text OCI leaves unset reads as empty
      std::size_t n = length < kGetTextMax ? length : kGetTextMax;
      std::memcpy(text, value, n);
      text[n] = '\0';
    }
    SetStringParam(params, 2, text);
  });
}

}  // namespace cmd
}  // namespace tova

/*
 * Turns media-library error codes, microsecond times and media type numbers into the engine's
 * texts. ErrorMessage tries its tables in a fixed order: first the library's tagged codes exactly
 * as given. For small negative codes it then tries the socket names, the socket aliases into
 * system numbers, and the system texts. Other tagged codes go to the library's own av_strerror,
 * and anything still unknown gets a numbered message. Each table is a function-local static, built
 * on its first call and shared by every later lookup.
 */
#include "engine/core/EngineUtils.h"

#include <cinttypes>
#include <unordered_map>

#include "engine/core/EngineError.h"

extern "C" {
#include <libavutil/error.h>
}

namespace {

// Texts of the system error numbers, independent of the host's strerror so that every
// platform reports the same words. 32, 33, 41, 42 and 58 are deliberately absent.
const std::unordered_map<int, const char*>& SystemErrorTexts() {
    // Keys are positive error numbers, and ErrorMessage negates the code before looking, so -2
    // finds 2. A number without an entry, such as 32, ends in the numbered text, e.g. Error number
    // -32 occurred.
    static const std::unordered_map<int, const char*> texts = {
        {1, "Operation not permitted"},
        {2, "No such file or directory"},
        {3, "No such process"},
        {4, "Interrupted function call"},
        {5, "I/O error"},
        {6, "No such device or address"},
        {7, "Argument list too long"},
        {8, "Exec format error"},
        {9, "Bad file number"},
        {10, "No child processes"},
        {11, "Resource temporarily unavailable / Try again"},
        {12, "Not enough space / Out of memory"},
        {13, "Permission denied"},
        {14, "Bad address"},
        {15, "Block device required"},
        {16, "Device or resource busy"},
        {17, "File exists"},
        {18, "Cross-device link"},
        {19, "No such device"},
        {20, "Not a directory"},
        {21, "Is a directory"},
        {22, "Invalid argument / Invalid data found when processing input"},
        {23, "Too many open files in system / File table overflow"},
        {24, "Too many open files"},
        {25, "Inappropriate I/O control operation / Not a typewriter"},
        {26, "Text file busy"},
        {27, "File too large"},
        {28, "No space left on device"},
        {29, "Illegal seek"},
        {30, "Read-only file system"},
        {31, "Too many links"},
        {34, "Math result not representable"},
        {35, "Resource deadlock would occur"},
        {36, "File name too long"},
        {37, "No record locks available"},
        {38, "Function not implemented"},
        {39, "Directory not empty"},
        {40, "Too many symbolic links encountered"},
        {43, "Identifier removed"},
        {44, "Channel number out of range"},
        {45, "Level 2 not synchronized"},
        {46, "Level 3 halted"},
        {47, "Level 3 reset"},
        {48, "Link number out of range"},
        {49, "Protocol driver not attached"},
        {50, "No CSI structure available"},
        {51, "Level 2 halted"},
        {52, "Invalid exchange"},
        {53, "Invalid request descriptor"},
        {54, "Exchange full"},
        {55, "No anode"},
        {56, "Invalid request code"},
        {57, "Invalid slot"},
        {59, "Bad font file format"},
        {60, "Device not a stream"},
        {61, "No data available"},
        {62, "Timer expired"},
        {63, "Out of streams resources"},
        {64, "Machine is not on the network"},
        {65, "Package not installed"},
        {66, "Object is remote"},
        {67, "Link has been severed"},
        {68, "Advertise error"},
        {69, "Srmount error"},
        {70, "Communication error on send"},
        {71, "Protocol error"},
        {72, "Multihop attempted"},
        {73, "RFS specific error"},
        {74, "Not a data message"},
        {75, "Value too large for defined data type"},
        {76, "Name not unique on network"},
        {77, "File descriptor in bad state"},
        {78, "Remote address changed"},
        {79, "Can not access a needed shared library"},
        {80, "Accessing a corrupted shared library"},
        {81, ".lib section in a.out corrupted"},
        {82, "Attempting to link in too many shared libraries"},
        {83, "Cannot exec a shared library directly"},
        {84, "Illegal byte sequence"},
        {85, "Interrupted system call should be restarted"},
        {86, "Streams pipe error"},
        {87, "Too many users"},
        {88, "Socket operation on non-socket"},
        {89, "Destination address required"},
        {90, "Message too long"},
        {91, "Protocol wrong type for socket"},
        {92, "Protocol not available"},
        {93, "Protocol not supported"},
        {94, "Socket type not supported"},
        {95, "Operation not supported on transport endpoint"},
        {96, "Protocol family not supported"},
        {97, "Address family not supported by protocol"},
        {98, "Address already in use"},
        {99, "Cannot assign requested address"},
        {100, "Network is down"},
        {101, "Network is unreachable"},
        {102, "Network dropped connection because of reset"},
        {103, "Software caused connection abort"},
        {104, "Connection reset by peer"},
        {105, "No buffer space available"},
        {106, "Transport endpoint is already connected"},
        {107, "Transport endpoint is not connected"},
        {108, "Cannot send after transport endpoint shutdown"},
        {109, "Too many references: cannot splice"},
        {110, "Connection timed out"},
        {111, "Connection refused"},
        {112, "Host is down"},
        {113, "No route to host"},
        {114, "Operation already in progress"},
        {115, "Operation now in progress"},
        {116, "Stale NFS file handle"},
        {117, "Structure needs cleaning"},
        {118, "Not a XENIX named type file"},
        {119, "No XENIX semaphores available"},
        {120, "Is a named type file"},
        {121, "Remote I/O error"},
        {122, "Quota exceeded"},
        {123, "No medium found"},
        {124, "Wrong medium type"},
        {125, "Operation Canceled"},
        {126, "Required key not available"},
        {127, "Key has expired"},
        {128, "Key has been revoked"},
        {129, "Key was rejected by service"},
        {130, "Owner died"},
        {131, "State not recoverable"},
    };
    // Hands out a reference to the one static table, so no lookup builds or copies a map.
    return texts;
}

// Socket error numbers that share a system error's text.
const std::unordered_map<int, int>& SocketErrorAliases() {
    // Each value is a key of SystemErrorTexts, so every alias ends in a text: code -10054 becomes
    // number 10054, maps to 104 and reads Connection reset by peer.
    static const std::unordered_map<int, int> aliases = {
        {10004, 4},   {10009, 9},   {10013, 13},  {10014, 14},  {10022, 22},  {10024, 24},  {10036, 115},
        {10037, 114}, {10038, 88},  {10039, 89},  {10040, 90},  {10041, 91},  {10042, 92},  {10043, 93},
        {10044, 94},  {10045, 95},  {10046, 96},  {10047, 97},  {10048, 98},  {10049, 99},  {10050, 100},
        {10051, 101}, {10052, 102}, {10053, 103}, {10054, 104}, {10055, 105}, {10056, 106}, {10057, 107},
        {10058, 108}, {10059, 109}, {10060, 110}, {10061, 111}, {10062, 40},  {10063, 36},  {10064, 112},
        {10065, 113}, {10066, 39},  {10068, 87},  {10069, 122}, {10070, 116}, {10071, 66},
    };
    return aliases;
}

// Socket error numbers reported by their symbolic names.
const std::unordered_map<int, const char*>& SocketErrorNames() {
    // None of these numbers is also an alias key, and ErrorMessage checks this table first, so a
    // named number returns its name directly, e.g. -11001 gives WSAHOST_NOT_FOUND.
    static const std::unordered_map<int, const char*> names = {
        {10035, "WSAEWOULDBLOCK"},
        {10067, "WSAEPROCLIM"},
        {10091, "WSASYSNOTREADY"},
        {10092, "WSAVERNOTSUPPORTED"},
        {10093, "WSANOTINITIALISED"},
        {10101, "WSAEDISCON"},
        {10102, "WSAENOMORE"},
        {10103, "WSAECANCELLED"},
        {10104, "WSAEINVALIDPROCTABLE"},
        {10105, "WSAEINVALIDPROVIDER"},
        {10106, "WSAEPROVIDERFAILEDINIT"},
        {10107, "WSASYSCALLFAILURE"},
        {10108, "WSASERVICE_NOT_FOUND"},
        {10109, "WSATYPE_NOT_FOUND"},
        {10110, "WSA_E_NO_MORE"},
        {10111, "WSA_E_CANCELLED"},
        {10112, "WSAEREFUSED"},
        {11001, "WSAHOST_NOT_FOUND"},
        {11002, "WSATRY_AGAIN"},
        {11003, "WSANO_RECOVERY"},
        {11004, "WSANO_DATA"},
    };
    return names;
}

// The media libraries' own tagged codes (the same numbers in every generation).
const std::unordered_map<int, const char*>& LibraryErrorTexts() {
    // Searched on the code as given, not negated, and before any range test. Every key lies below
    // SmallestErrorNumberCode, so these exact codes take their texts here instead of reaching
    // av_strerror.
    static const std::unordered_map<int, const char*> texts = {
        {-541478725, "End of file"},
        {-1094995529, "Invalid data found when processing input"},
        {-1128613112, "Decoder not found"},
        {-1129203192, "Encoder not found"},
        {-1163346256, "Not yet implemented in FFmpeg, patches welcome"},
        {-1179861752, "Bitstream filter not found"},
        {-1279870712, "Filter not found"},
        {-1296385272, "Demuxer not found"},
        {-1330794744, "Protocol not found"},
        {-1381258232, "Stream not found"},
        {-1414092869, "Immediate exit requested"},
        {-1414549496, "Option not found"},
        {-1481985528, "Muxer not found"},
    };
    return texts;
}

// Tagged codes are built from four characters, far below any negated error number.
constexpr int SmallestErrorNumberCode = -0xFFFF;

}  // namespace

std::string ErrorMessage(int code) {
    if (auto it = LibraryErrorTexts().find(code); it != LibraryErrorTexts().end()) return it->second;
    // Codes from -1 to -65535 are read as negated error numbers. Zero and positive codes skip both
    // branches and get the numbered text, e.g. 5 gives Error number 5 occurred.
    if (code < 0 && code >= SmallestErrorNumberCode) {
        int number = -code;
        if (auto name = SocketErrorNames().find(number); name != SocketErrorNames().end())
            return name->second;
        // The alias replaces the number, so the system lookup below reads the shared text. A
        // number found in neither socket table goes on unchanged.
        if (auto alias = SocketErrorAliases().find(number); alias != SocketErrorAliases().end())
            number = alias->second;
        // An in-range number without a system text, such as 500 from code -500, leaves the branch
        // and gets the numbered message.
        if (auto it = SystemErrorTexts().find(number); it != SystemErrorTexts().end()) return it->second;
    } else if (code < SmallestErrorNumberCode) {
        // Tagged codes the current libraries added (HTTP errors, "Internal bug", ...) keep the
        // libraries' own words rather than a bare number.
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        // av_strerror returns 0 only for a code it knows. On failure, its generic text is dropped
        // and the numbered message below is used instead.
        if (av_strerror(code, text, sizeof text) == 0) return text;
    }
    // Prints the original code, not the aliased number: -10000 gives Error number -10000 occurred.
    return FormatText("Error number %d occurred", code);
}

// Example: prefix Open and code -2 give Open: No such file or directory.
std::string ErrorText(const std::string& prefix, int code) { return prefix + ": " + ErrorMessage(code); }

std::string TimeText(int64_t time) {
    // Tested before the sign is stripped, because NoTime is the smallest int64_t and negating it
    // would overflow.
    if (time == NoTime) return "N/A";
    // Negative times (streams starting before zero) read as a minus sign and the magnitude.
    const char* sign = time < 0 ? "-" : "";
    const int64_t t = time < 0 ? -time : time;
    // Example: 3723456789 µs gives 3723 seconds and 01:02:03.456, where 456789 µs truncates to 456
    // ms. Hours are not wrapped, so 360000000000 µs reads 100:00:00.000, and -1500000 reads
    // -00:00:01.500.
    const int64_t seconds = t / 1000000;
    return FormatText("%s%.2" PRId64 ":%.2" PRId64 ":%.2" PRId64 ".%.3" PRId64, sign, seconds / 3600,
                      seconds / 60 % 60, seconds % 60, t % 1000000 * 1000 / 1000000);
}

// Follows AVMediaType's numbering from video at 0, so its unknown value -1 and any number past
// attachment read Unknown.
std::string MediaTypeName(int mediaType) {
    switch (mediaType) {
        case 0:
            return "Video";
        case 1:
            return "Audio";
        case 2:
            return "Data";
        case 3:
            return "Subtitle";
        case 4:
            return "Attachment";
        default:
            return "Unknown";
    }
}

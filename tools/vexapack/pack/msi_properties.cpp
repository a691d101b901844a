#include "pack/msi_properties.h"

namespace vexapack {

void takeProperty(PackageProperties& into, const std::string& name, const std::string& value) {
    if (name == "ProductCode") into.productCode = value;
    else if (name == "ProductVersion") into.productVersion = value;
    else if (name == "ProductName") into.productName = value;
    else if (name == "ProductLanguage") into.productLanguage = value;
    else if (name == "Manufacturer") into.manufacturer = value;
}

}  // namespace vexapack

#ifndef _WIN32

#include <libmsi.h>

#include "pack_error.h"

namespace vexapack {

namespace {

// GLib objects and strings, released when they leave scope.
template <typename T>
struct GObjectOwner {
    T* object = nullptr;
    ~GObjectOwner() {
        if (object) g_object_unref(object);
    }
};

struct GErrorOwner {
    GError* error = nullptr;
    ~GErrorOwner() {
        if (error) g_error_free(error);
    }
    std::string text() const { return error && error->message ? error->message : "no reason given"; }
};

std::string takeString(gchar* text) {
    std::string result = text ? text : "";
    g_free(text);
    return result;
}

// libmsi reports a file it cannot open as a GLib warning on standard error
// as well as by its result; vexapack says it once, in its own words.
void quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

class QuietWarnings {
public:
    QuietWarnings() : previous_(g_log_set_default_handler(quiet, nullptr)) {}
    ~QuietWarnings() { g_log_set_default_handler(previous_, nullptr); }
    QuietWarnings(const QuietWarnings&) = delete;
    QuietWarnings& operator=(const QuietWarnings&) = delete;

private:
    GLogFunc previous_;
};

}  // namespace

PackageProperties readPackageProperties(const std::filesystem::path& package, const std::string& key,
                                        const std::string& shown) {
    const std::string prefix = key + ": \"" + shown + "\": ";
    QuietWarnings quietly;
    GErrorOwner error;
    GObjectOwner<LibmsiDatabase> database{
        libmsi_database_new(package.c_str(), LIBMSI_DB_FLAGS_READONLY, nullptr, &error.error)};
    if (!database.object)
        throw PackError(prefix + "Windows Installer cannot open it as a database (" + error.text() + ")");
    GObjectOwner<LibmsiQuery> query{
        libmsi_query_new(database.object, "SELECT `Property`, `Value` FROM `Property`", &error.error)};
    if (!query.object || !libmsi_query_execute(query.object, nullptr, &error.error))
        throw PackError(prefix + "its Property table cannot be read (" + error.text() + ")");
    PackageProperties properties;
    while (true) {
        GObjectOwner<LibmsiRecord> record{libmsi_query_fetch(query.object, &error.error)};
        if (!record.object) break;
        takeProperty(properties, takeString(libmsi_record_get_string(record.object, 1)),
                     takeString(libmsi_record_get_string(record.object, 2)));
    }
    // The end of the rows comes as an error "no more items"; only a failure
    // before it would leave properties unread, and then the table was read
    // as far as libmsi could.
    return properties;
}

}  // namespace vexapack

#endif

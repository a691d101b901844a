// The fake's progress window controls, fonts and resources.

#include "fake_os/fake_os.h"

namespace vexa::test {

FontHandle FakeOs::createDialogFont(int height, uint8_t charSet, const char* faceName, bool messageFont) {
    fontsCreated.push_back({height, charSet, faceName ? faceName : "", messageFont});
    if (fontCreationFails) return nullptr;
    return reinterpret_cast<FontHandle>(static_cast<uintptr_t>(0x5000 + fontsCreated.size()));
}

bool FakeOs::hasControl(WindowHandle window, int control) {
    return window != nullptr && window == liveProgressWindow &&
           (control != kProgressAnimation || animationControlPresent);
}

bool FakeOs::resourceBytes(const char* type, int id, const void*& data, uint32_t& size) {
    // Keys join type and number, as in "AVI/112". The returned pointer stays owned by the resource
    // table.
    auto found = resources.find(std::string(type) + "/" + std::to_string(id));
    if (found == resources.end()) return false;
    data = found->second.data();
    size = static_cast<uint32_t>(found->second.size());
    return true;
}

}  // namespace vexa::test

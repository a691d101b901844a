// root_store add|remove|has CERT.DER: puts a certificate into the machine's
// "Root" store, takes it out again, or tells whether it is there, through the
// same calls an administrator's tool makes, so that the system's chain engine
// trusts what the test bed's CA issued and nothing else changes.
// Exit code 0 for done (for "has": present), 1 for "has": absent, 2 for a
// usage error, 3 for an unreadable file, 4 for a failed store call (its error
// number is printed).

#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

bool readFile(const char* path, std::vector<BYTE>& bytes) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    BYTE block[4096];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
    std::fclose(file);
    return !bytes.empty();
}

int failed(const char* call) {
    std::printf("%s failed: error %lu (0x%08lX)\n", call, GetLastError(), GetLastError());
    return 4;
}

HCERTSTORE openRoot() {
    return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
}

// The store's own copy of the certificate, or null when it has none.
PCCERT_CONTEXT findIn(HCERTSTORE store, PCCERT_CONTEXT wanted) {
    return CertFindCertificateInStore(store, kEncoding, 0, CERT_FIND_EXISTING, wanted, nullptr);
}

// Wine's registry store writes a deletion out only when the last reference
// to the store goes, and a reference outlives CertCloseStore there: without
// the commit a removed certificate stays in the registry.
int commit(HCERTSTORE store) {
    if (!CertControlStore(store, 0, CERT_STORE_CTRL_COMMIT, nullptr)) return failed("CertControlStore");
    return 0;
}

int add(HCERTSTORE store, const std::vector<BYTE>& der) {
    if (!CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                          CERT_STORE_ADD_REPLACE_EXISTING, nullptr))
        return failed("CertAddEncodedCertificateToStore");
    return commit(store);
}

int remove(HCERTSTORE store, PCCERT_CONTEXT wanted) {
    PCCERT_CONTEXT found = findIn(store, wanted);
    if (!found) return 0;  // nothing to take out: the store is as asked
    // CertDeleteCertificateFromStore frees the context it is given.
    if (!CertDeleteCertificateFromStore(found)) return failed("CertDeleteCertificateFromStore");
    return commit(store);
}

int has(HCERTSTORE store, PCCERT_CONTEXT wanted) {
    PCCERT_CONTEXT found = findIn(store, wanted);
    if (!found) return 1;
    CertFreeCertificateContext(found);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::puts("usage: root_store add|remove|has CERT.DER");
        return 2;
    }
    const char* mode = argv[1];
    if (std::strcmp(mode, "add") != 0 && std::strcmp(mode, "remove") != 0 && std::strcmp(mode, "has") != 0) {
        std::printf("unknown mode %s\n", mode);
        return 2;
    }
    std::vector<BYTE> der;
    if (!readFile(argv[2], der)) {
        std::printf("cannot read %s\n", argv[2]);
        return 3;
    }
    PCCERT_CONTEXT wanted = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()));
    if (!wanted) return failed("CertCreateCertificateContext");
    HCERTSTORE store = openRoot();
    if (!store) {
        CertFreeCertificateContext(wanted);
        return failed("CertOpenStore");
    }
    int result = 0;
    if (std::strcmp(mode, "add") == 0) result = add(store, der);
    else if (std::strcmp(mode, "remove") == 0) result = remove(store, wanted);
    else result = has(store, wanted);
    CertFreeCertificateContext(wanted);
    CertCloseStore(store, 0);
    return result;
}

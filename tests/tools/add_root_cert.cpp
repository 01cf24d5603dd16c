// Windows test helper: adds a DER certificate file to the current user's ROOT store, so
// that a test CA is trusted inside the Wine prefix the TLS tests keep for themselves.
//   add_root_cert CERT.der
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: add_root_cert CERT.der\n");
        return 2;
    }
    FILE* file = std::fopen(argv[1], "rb");
    if (!file) {
        std::fprintf(stderr, "add_root_cert: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<unsigned char> der;
    int c;
    while ((c = std::fgetc(file)) != EOF)
        der.push_back((unsigned char)c);
    std::fclose(file);
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    if (!store) {
        std::fprintf(stderr, "add_root_cert: cannot open the ROOT store\n");
        return 1;
    }
    BOOL added = CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(),
                                                  (DWORD)der.size(),
                                                  CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(store, 0);
    if (!added) {
        std::fprintf(stderr, "add_root_cert: not added (error %lu)\n", GetLastError());
        return 1;
    }
    return 0;
}

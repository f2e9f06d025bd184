// SPDX-License-Identifier: Apache-2.0
// The child process of PlatformLifecycle on Windows (where there is no fork):
// registers three records whose key objects append 'x' to the file named by
// the first argument when they are destroyed, then exits normally.  The parent
// expects "xxx" in the file: the unload hooks ran at process exit.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/context.h"
#include "stub_key.h"

namespace {

class FileKey final : public hctest::StubKeyObj {
  public:
    explicit FileKey(const char* path) : path_(path) {}
    ~FileKey() override {
        if (FILE* f = std::fopen(path_.c_str(), "ab")) {
            std::fputc('x', f);
            std::fclose(f);
        }
    }

  private:
    std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    for (int i = 0; i < 3; ++i) {
        CContextObj* record = CreateContext();
        if (record == nullptr) return 3;
        record->pSecretKey = new FileKey(argv[1]);
    }
    std::exit(0);  // normal exit runs the unload hooks
}

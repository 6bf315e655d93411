// Files beneath a folder on Windows: the path's parts are checked one by
// one, and any reparse point on the way (a symbolic link or a junction, which
// may lead anywhere) is refused rather than followed.
#include <windows.h>

#include <vector>

#include "files/Beneath.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Win32.h"

std::string WhyNotBeneath(const std::string& root, const std::string& relative) {
  std::size_t at = 0;
  while (at <= relative.size()) {
    std::size_t end = relative.find('/', at);
    const bool last = end == std::string::npos;
    if (last) end = relative.size();
    const std::string part = relative.substr(0, end);
    const DWORD attributes = GetFileAttributesW(WidePath(root + "/" + part).c_str());
    // Missing parts are made when written; other failures are the write's to report.
    if (attributes == INVALID_FILE_ATTRIBUTES) return {};
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
      return "goes through the link " + part + ", which may lead outside " + root;
    if (!last && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return "passes through " + part + ", which is not a folder";
    if (last && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return "is a folder";
    at = end + 1;
  }
  return {};
}

namespace {

// Handles on every folder from root down to a file's, opened without
// sharing deletion: while they are held none of those folders can be
// renamed, removed or replaced by a link, so the path stays what was checked.
class THeldFolders {
 public:
  THeldFolders() = default;
  THeldFolders(const THeldFolders&) = delete;
  THeldFolders& operator=(const THeldFolders&) = delete;
  ~THeldFolders() {
    for (const HANDLE folder : FHeld) CloseHandle(folder);
  }

  // Opens and holds root and each folder of relative's path before its
  // last part; Done, or why not.
  TBeneathOutcome Hold(const std::string& root, const std::string& relative) {
    std::string path = root;
    std::size_t at = 0;
    for (;;) {
      const HANDLE folder = CreateFileW(
          WidePath(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
      if (folder == INVALID_HANDLE_VALUE) return Failed(GetLastError());
      FHeld.push_back(folder);
      BY_HANDLE_FILE_INFORMATION info;
      if (!GetFileInformationByHandle(folder, &info)) return Failed(GetLastError());
      const std::string shown = at == 0 ? root : relative.substr(0, at - 1);
      // The root is the user's to name, links and all.
      if (at != 0 && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return {TBeneathOutcome::Refused,
                "goes through the link " + shown + ", which may lead outside " + root};
      if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return {TBeneathOutcome::Refused, "passes through " + shown + ", which is not a folder"};
      const std::size_t slash = relative.find('/', at);
      if (slash == std::string::npos) return {};
      path = root + "/" + relative.substr(0, slash);
      at = slash + 1;
    }
  }

  static TBeneathOutcome Failed(DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return {TBeneathOutcome::Missing, {}};
    return {TBeneathOutcome::Failed, WindowsErrorText(error)};
  }

 private:
  std::vector<HANDLE> FHeld;
};

// Opens root/relative itself (never a link's target) with access; the
// handle, or INVALID_HANDLE_VALUE with the outcome saying why.
HANDLE OpenHeldFile(const std::string& root, const std::string& relative, DWORD access,
                    THeldFolders& folders, TBeneathOutcome& outcome) {
  outcome = folders.Hold(root, relative);
  if (outcome.Result != TBeneathOutcome::Done) return INVALID_HANDLE_VALUE;
  const HANDLE file = CreateFileW(
      WidePath(root + "/" + relative).c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    outcome = THeldFolders::Failed(GetLastError());
    return file;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) {
    outcome = THeldFolders::Failed(GetLastError());
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    outcome = {TBeneathOutcome::Refused, "is a link, which may lead outside " + root};
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    outcome = {TBeneathOutcome::Refused, "is a folder"};
  } else if (GetFileType(file) != FILE_TYPE_DISK) {
    outcome = {TBeneathOutcome::Refused, "is not a regular file"};
  } else {
    return file;
  }
  CloseHandle(file);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

TBeneathOutcome ReadBeneath(const std::string& root, const std::string& relative, std::size_t limit,
                            std::string& bytes) {
  THeldFolders folders;
  TBeneathOutcome outcome;
  const HANDLE file = OpenHeldFile(root, relative, GENERIC_READ, folders, outcome);
  if (file == INVALID_HANDLE_VALUE) return outcome;
  std::string text;
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &got, nullptr)) {
      outcome = THeldFolders::Failed(GetLastError());
      break;
    }
    if (got == 0) {
      bytes = std::move(text);
      break;
    }
    text.append(buffer, got);
    if (text.size() > limit) {
      outcome = {TBeneathOutcome::Failed, Format("larger than %zu bytes", limit)};
      break;
    }
  }
  CloseHandle(file);
  return outcome;
}

TBeneathOutcome RemoveBeneath(const std::string& root, const std::string& relative) {
  THeldFolders folders;
  TBeneathOutcome outcome;
  const HANDLE file = OpenHeldFile(root, relative, DELETE, folders, outcome);
  if (file == INVALID_HANDLE_VALUE) return outcome;
  FILE_DISPOSITION_INFO remove{TRUE};
  if (!SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove))
    outcome = THeldFolders::Failed(GetLastError());
  CloseHandle(file);
  return outcome;
}

/*
 * Turns objects' properties into lines of text and back, keeps the ownership and free-notification
 * links between components, and reads and writes files and memory as streams. A property is a set
 * of closures over a getter and setter: WriteProperties calls them for values that differ from
 * their default, and ReadProperties finds each by name and hands it the text. Component links are
 * kept on both sides, so a destructor can undo them from either end. Stream Read and Write report
 * short counts, which ReadBuffer and WriteBuffer turn into exceptions.
 */
#include "platform/core/Classes.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>

#include "platform/core/FileSystem.h"

void TPersistent::Assign(const TPersistent* Source) {
  if (Source != nullptr) {
    // The source gets to copy itself into this object; the base AssignTo calls back to AssignError
    // here, so an unsupported pair ends in EConvertError.
    Source->AssignTo(this);
    return;
  }
  AssignError(nullptr);
}

void TPersistent::AssignTo(TPersistent* Dest) const { Dest->AssignError(this); }

void TPersistent::AssignError(const TPersistent* Source) const {
  const std::string sourceName = Source != nullptr ? Source->ClassName() : "nil";
  throw EConvertError(Format(Msg::AssignError, sourceName.c_str(), ClassName().c_str()));
}

std::string FloatToText(float value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value > 0 ? "INF" : "-INF";
  char buffer[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same float: 0.1f
  // gives "0.1". Even -1.1754944e-38 is far shorter than the buffer.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

float TextToFloat(const std::string& text) {
  if (text == "NAN") return NAN;
  if (text == "INF") return INFINITY;
  if (text == "-INF") return -INFINITY;
  float value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text, so "1.5x" is refused; from_chars skips no leading
  // spaces either.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size())
    throw EConvertError(Format("'%s' is not a valid floating point value", text.c_str()));
  return value;
}

int64_t TextToInt(const std::string& text) {
  int64_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  int base = 10;
  // "$1F" is read as hexadecimal 31. A lone "$" stays in base 10 and fails below.
  if (text.size() > 1 && text[0] == '$') {
    ++first;
    base = 16;
  }
  const auto result = std::from_chars(first, last, value, base);
  if (result.ec != std::errc() || result.ptr != last || first == last)
    throw EConvertError(Format("'%s' is not a valid integer value", text.c_str()));
  return value;
}

// Control characters become #n outside the quotes and an inner quote is doubled: a, line feed, b
// gives 'a'#10'b'. No line break survives, which matters because ReadProperties splits its text at
// them. Bytes from 128 up pass unchanged, so UTF-8 stays intact.
std::string QuoteString(const std::string& value) {
  std::string text;
  bool inQuotes = false;
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32) {
      if (inQuotes) text += '\'';
      inQuotes = false;
      text += '#' + std::to_string(byte);
      continue;
    }
    // A digit after a control code opens a new quoted run, as in #10'5', so it can't be taken for
    // part of the code.
    if (!inQuotes) text += '\'';
    inQuotes = true;
    text += c;
    if (c == '\'') text += '\'';
  }
  if (inQuotes) text += '\'';
  if (text.empty()) text = "''";
  return text;
}

std::string UnquoteString(const std::string& text) {
  std::string value;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\'') {
      ++i;
      for (;;) {
        if (i >= text.size()) throw EConvertError("Unterminated string");
        if (text[i] == '\'') {
          // The doubled quote has to be tested before the closing one, or 'it''s' would end after
          // "it".
          if (i + 1 < text.size() && text[i + 1] == '\'') {
            value += '\'';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        value += text[i++];
      }
    } else if (text[i] == '#') {
      std::size_t end = ++i;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
      if (end == i) throw EConvertError("Invalid string constant");
      value += static_cast<char>(std::stoi(text.substr(i, end - i)));
      i = end;
    } else {
      throw EConvertError("Invalid string constant");
    }
  }
  return value;
}

// The closures hold copies of get and set, but whatever those refer to must outlive the property.
// The last closure decides whether the value is stored; the comparison is exact, so NaN always
// counts as changed.
TPropertyInfo FloatProperty(std::string name, std::function<float()> get,
                            std::function<void(float)> set, float defaultValue) {
  return {std::move(name), [get] { return FloatToText(get()); },
          [set](const std::string& text) { set(TextToFloat(text)); },
          [get, defaultValue] { return get() != defaultValue; }};
}

TPropertyInfo IntProperty(std::string name, std::function<int64_t()> get,
                          std::function<void(int64_t)> set, int64_t defaultValue) {
  return {std::move(name), [get] { return std::to_string(get()); },
          [set](const std::string& text) { set(TextToInt(text)); },
          [get, defaultValue] { return get() != defaultValue; }};
}

TPropertyInfo BoolProperty(std::string name, std::function<bool()> get,
                           std::function<void(bool)> set, bool defaultValue) {
  return {std::move(name), [get] { return std::string(get() ? "True" : "False"); },
          [set](const std::string& text) {
            // Only these two spellings are accepted, case included.
            if (text == "True") set(true);
            else if (text == "False") set(false);
            else throw EConvertError(Format("'%s' is not a valid boolean value", text.c_str()));
          },
          [get, defaultValue] { return get() != defaultValue; }};
}

TPropertyInfo StringProperty(std::string name, std::function<std::string()> get,
                             std::function<void(const std::string&)> set,
                             std::string defaultValue) {
  return {std::move(name), [get] { return QuoteString(get()); },
          [set](const std::string& text) { set(UnquoteString(text)); },
          [get, defaultValue] { return get() != defaultValue; }};
}

// The position in names is the value, so the list must follow the order of the ordinals.
// SetProperty uses the same position as a bit number.
static int EnumOrdinal(const std::vector<std::string>& names, const std::string& text) {
  const auto it = std::find(names.begin(), names.end(), text);
  if (it == names.end()) throw EConvertError(Format("Invalid property value '%s'", text.c_str()));
  return static_cast<int>(it - names.begin());
}

TPropertyInfo EnumProperty(std::string name, std::vector<std::string> names,
                           std::function<int()> get, std::function<void(int)> set,
                           int defaultValue) {
  // An ordinal outside the list raises std::out_of_range; a negative one becomes a huge index and
  // does so too.
  return {std::move(name), [names, get] { return names.at(static_cast<std::size_t>(get())); },
          [names, set](const std::string& text) { set(EnumOrdinal(names, text)); },
          [get, defaultValue] { return get() != defaultValue; }};
}

// Bit i stands for names[i]: with names A, B and C, the value 5 is written as "[A, C]" and read
// back as 1 | 4. The shifts allow at most 32 names.
TPropertyInfo SetProperty(std::string name, std::vector<std::string> names,
                          std::function<uint32_t()> get, std::function<void(uint32_t)> set,
                          uint32_t defaultValue) {
  auto write = [names, get] {
    std::string text = "[";
    const uint32_t bits = get();
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Set bits without a name are passed over only beyond the list's end, where the loop doesn't
      // reach; those values don't survive a round trip.
      if (!(bits & (1u << i))) continue;
      if (text.size() > 1) text += ", ";
      text += names[i];
    }
    return text + "]";
  };
  auto read = [names, set](const std::string& text) {
    if (text.size() < 2 || text.front() != '[' || text.back() != ']')
      throw EConvertError(Format("Invalid property value '%s'", text.c_str()));
    uint32_t bits = 0;
    std::stringstream items(text.substr(1, text.size() - 2));
    for (std::string item; std::getline(items, item, ',');) {
      item = Trim(item);
      // Blank items are skipped, which lets "[]" give 0.
      if (!item.empty()) bits |= 1u << EnumOrdinal(names, item);
    }
    set(bits);
  };
  return {std::move(name), write, read, [get, defaultValue] { return get() != defaultValue; }};
}

std::string WriteProperties(TPersistent& object) {
  std::string text;
  for (const TPropertyInfo& property : object.PublishedProperties())
    if (property.IsStored()) text += property.Name + " = " + property.Get() + "\n";
  return text;
}

// A match on the full name wins. Otherwise the part before the first dot names an inner object and
// the search goes on there: "Font.Size" asks for the object "Font", then looks for "Size" in it.
std::optional<TPropertyInfo> FindProperty(TPersistent& object, const std::string& name) {
  for (TPropertyInfo& property : object.PublishedProperties())
    if (property.Name == name) return std::move(property);
  const auto dot = name.find('.');
  auto* holder = dynamic_cast<IPublishedObjects*>(&object);
  if (dot == std::string::npos || holder == nullptr) return std::nullopt;
  TPersistent* inner = holder->PublishedObject(name.substr(0, dot));
  return inner != nullptr ? FindProperty(*inner, name.substr(dot + 1)) : std::nullopt;
}

bool SplitPropertyLine(const std::string& line, std::string& name, std::string& value) {
  // Only the first equals sign separates, so a value such as 'a=b' stays whole.
  const auto equals = line.find('=');
  if (equals == std::string::npos) return false;
  name = Trim(line.substr(0, equals));
  value = Trim(line.substr(equals + 1));
  return true;
}

// Lines take effect one at a time, in order; when one raises, the properties set before it keep
// their new values.
void ReadProperties(TPersistent& object, const std::string& text) {
  std::stringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    line = Trim(line);
    if (line.empty()) continue;
    std::string name, value;
    if (!SplitPropertyLine(line, name, value))
      throw EReadError(Format("Invalid property line '%s'", line.c_str()));
    const std::optional<TPropertyInfo> property = FindProperty(object, name);
    if (!property)
      throw EReadError(Format("Error reading %s.%s: Property %s does not exist",
                              object.ClassName().c_str(), name.c_str(), name.c_str()));
    property->Set(value);
  }
}

TComponent::TComponent(TComponent* AOwner) {
  // The owner deletes its components in its destructor, so an owned one must come from new unless
  // it is destroyed first.
  if (AOwner != nullptr) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Tell those who asked, then free what we own, last created first.
  const std::vector<TComponent*> notifies = FFreeNotifies;
  // The loop needs the copy because RemoveFreeNotification calls back and erases the entry from
  // FFreeNotifies.
  for (TComponent* other : notifies) {
    other->RemoveFreeNotification(this);
    // Destructors of derived classes have already run, so a handler may use this object only as a
    // TComponent.
    other->Notification(this, TOperation::opRemove);
  }
  while (!FComponents.empty()) delete FComponents.back();
  // Also drives the loop above: each deleted component takes itself off its owner's list here.
  if (FOwner != nullptr) FOwner->RemoveComponent(this);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  for (TComponent* c : FComponents)
    if (!name.empty() && c->Name() == name) return c;
  return nullptr;
}

// The link is made on both sides. Adding the entry before calling the other side ends the
// recursion: A adds B, B adds A, and the call back to A finds B already listed.
void TComponent::FreeNotification(TComponent* AComponent) {
  if (AComponent == nullptr || AComponent == this) return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(AComponent);
    AComponent->FreeNotification(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  const auto it = std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent);
  if (it == FFreeNotifies.end()) return;
  // Erased before the call to the other side, whose call back then finds nothing and returns.
  FFreeNotifies.erase(it);
  AComponent->RemoveFreeNotification(this);
}

void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == TOperation::opRemove) {
    RemoveFreeNotification(AComponent);
  }
}

// Any earlier owner isn't told, so the component must not have one when it comes here.
void TComponent::InsertComponent(TComponent* AComponent) {
  AComponent->FOwner = this;
  FComponents.push_back(AComponent);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  const auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it != FComponents.end()) FComponents.erase(it);
  AComponent->FOwner = nullptr;
  // Owned components that watch the leaving one hear of it too.
  for (TComponent* c : FComponents) c->Notification(AComponent, TOperation::opRemove);
}

// Works only on seekable streams and puts the position back afterwards. If Seek fails with -1,
// that becomes the size, which LoadFromStream checks for.
int64_t TStream::Size() {
  const int64_t position = Seek(0, soCurrent);
  const int64_t size = Seek(0, soEnd);
  Seek(position, soBeginning);
  return size;
}

void TStream::ReadBuffer(void* buffer, std::size_t count) {
  // A zero count never reaches Read, so an empty container's null data pointer is fine. After a
  // short read the position has already moved.
  if (count != 0 && Read(buffer, count) != count) throw EReadError(Msg::ReadError);
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError(Msg::WriteError);
}

TFileStream::TFileStream(const std::string& fileName, uint32_t mode) : FFileName(fileName) {
  // The masked test ignores the low byte, so extra bits there still mean creation. An existing
  // file is emptied.
  if (mode == fmCreate || (mode & 0xFF00) == fmCreate) {
    FHandle = OpenFile(fileName, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FHandle < 0)
      throw EFCreateError(Format(Msg::FCreateError, fileName.c_str(), SysErrorMessage(errno).c_str()));
    return;
  }
  int flags = O_RDONLY;
  // Only the low two bits choose the access; the rest of mode has no effect from here on.
  if ((mode & 3) == fmOpenWrite) flags = O_WRONLY;
  if ((mode & 3) == fmOpenReadWrite) flags = O_RDWR;
  FHandle = OpenFile(fileName, flags | O_CLOEXEC);
  // Saved at once, since fstat and close may overwrite errno before the message is built.
  int error = errno;
  if (FHandle >= 0) {
    struct stat info;
    // A directory opens on Linux but is no file to read.
    if (::fstat(FHandle, &info) == 0 && S_ISDIR(info.st_mode)) {
      ::close(FHandle);
      // The destructor doesn't run when a constructor throws, hence the close here; -1 leads to
      // the common error below.
      FHandle = -1;
      error = EISDIR;
    }
  }
  if (FHandle < 0)
    throw EFOpenError(Format(Msg::FOpenError, fileName.c_str(), SysErrorMessage(error).c_str()));
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

// Unlike the destructor, reports a failing close. The handle is cleared first so that the
// destructor can't close the same number again after the throw.
void TFileStream::Close() {
  if (FHandle < 0) return;
  const int handle = FHandle;
  FHandle = -1;
  if (::close(handle) != 0) throw EWriteError(Msg::WriteError);
}

// Repeats because the system may deliver less than asked. End of file and a read error both just
// give a short count, as does a closed stream.
std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  std::size_t done = 0;
  auto* bytes = static_cast<uint8_t*>(buffer);
  while (done < count && FHandle >= 0) {
    const ssize_t n = ::read(FHandle, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
  std::size_t done = 0;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  while (done < count && FHandle >= 0) {
    const ssize_t n = ::write(FHandle, bytes + done, count - done);
    // A signal before any byte was written is no failure, so the call is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  const off_t result = FHandle >= 0 ? ::lseek(FHandle, offset, whence) : -1;
  return result;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  // Seek may leave the position past the end; without this test the subtraction below would wrap
  // around.
  if (FPosition >= FData.size()) return 0;
  const std::size_t n = std::min(count, FData.size() - FPosition);
  std::memcpy(buffer, FData.data() + FPosition, n);
  FPosition += n;
  return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  const std::size_t end = FPosition + count;
  // Writing past the end fills the gap with zeros: 3 bytes at position 15 of a 10-byte stream make
  // 18, with bytes 10 to 14 zero.
  if (end > FData.size()) FData.resize(end);
  std::memcpy(FData.data() + FPosition, buffer, count);
  FPosition = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0
                 : origin == soCurrent ? static_cast<int64_t>(FPosition)
                                       : static_cast<int64_t>(FData.size());
  const int64_t target = base + offset;
  // A target before the start leaves the position alone. One past the end is accepted, and the
  // data grows only on the next Write.
  if (target < 0) return -1;
  FPosition = static_cast<std::size_t>(target);
  return target;
}

// Takes the whole stream from its beginning, wherever its position was, and replaces the old
// contents.
void TMemoryStream::LoadFromStream(TStream& stream) {
  stream.SetPosition(0);
  const int64_t size = stream.Size();
  if (size < 0) throw EReadError(Msg::ReadError);
  FData.resize(static_cast<std::size_t>(size));
  stream.ReadBuffer(FData.data(), FData.size());
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
  TFileStream file(fileName, fmCreate);
  file.WriteBuffer(FData.data(), FData.size());
  // Closed explicitly so that an error reported only at closing raises; the destructor would drop
  // it.
  file.Close();
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

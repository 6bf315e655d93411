// Persistent objects, components with ownership, streams, and the text
// streaming of published properties.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/SysUtils.h"

class TPersistent;

// A published property as the streaming sees it: its value as text, the
// setter that takes such text, and the rule that says whether it is stored.
struct TPropertyInfo {
  std::string Name;
  std::function<std::string()> Get;
  std::function<void(const std::string&)> Set;
  std::function<bool()> IsStored;
};

class TPersistent {
 public:
  virtual ~TPersistent() = default;

  virtual std::string ClassName() const { return "TPersistent"; }
  // Copies Source into this object; the base asks Source to AssignTo this
  // object and raises "Cannot assign a %s to a %s" when neither knows how.
  virtual void Assign(const TPersistent* Source);
  // The published properties in declaration order.
  virtual std::vector<TPropertyInfo> PublishedProperties() { return {}; }

 protected:
  virtual void AssignTo(TPersistent* Dest) const;
  [[noreturn]] void AssignError(const TPersistent* Source) const;
};

// For the Assign of a class T that copies its own kind: Source as a T to copy
// from, or nullptr when there is nothing to copy here (Source is this object,
// or of another kind, which is then handed to Base::Assign).
template <class T, class Base>
const T* OwnKindSource(T* self, const TPersistent* Source) {
  const auto* same = dynamic_cast<const T*>(Source);
  if (same == nullptr) self->Base::Assign(Source);
  return same == self ? nullptr : same;
}

// Builders for the usual property kinds; each is stored when it differs from
// its default (exact comparison).
TPropertyInfo FloatProperty(std::string name, std::function<float()> get,
                            std::function<void(float)> set, float defaultValue);
TPropertyInfo IntProperty(std::string name, std::function<int64_t()> get,
                          std::function<void(int64_t)> set, int64_t defaultValue);
TPropertyInfo BoolProperty(std::string name, std::function<bool()> get,
                           std::function<void(bool)> set, bool defaultValue);
// Strings are stored when they differ from defaultValue (usually empty).
TPropertyInfo StringProperty(std::string name, std::function<std::string()> get,
                             std::function<void(const std::string&)> set,
                             std::string defaultValue = {});
// An enumeration written by the names of its values (ordinal = index).
TPropertyInfo EnumProperty(std::string name, std::vector<std::string> names,
                           std::function<int()> get, std::function<void(int)> set,
                           int defaultValue);
// A set of an enumeration, held as bits (bit n for ordinal n), written "[a, b]".
TPropertyInfo SetProperty(std::string name, std::vector<std::string> names,
                          std::function<uint32_t()> get, std::function<void(uint32_t)> set,
                          uint32_t defaultValue);

// Text forms shared by the property streaming and the window layouts.
std::string FloatToText(float value);  // shortest text that reads back exactly
float TextToFloat(const std::string& text);
int64_t TextToInt(const std::string& text);
std::string QuoteString(const std::string& value);  // 'it''s' with #10-style escapes
std::string UnquoteString(const std::string& text);

// Objects published as properties of another ("Font", "EditLabel", "Dialog"):
// the text streaming reaches their properties as "Font.Name".
class IPublishedObjects {
 public:
  virtual ~IPublishedObjects() = default;
  virtual TPersistent* PublishedObject(const std::string& name) = 0;
};

// The published property a name reaches: "Name" one of object's own,
// "Font.Name" one of the object published as "Font"; none when there is none.
std::optional<TPropertyInfo> FindProperty(TPersistent& object, const std::string& name);

// Splits a "Name = value" line at its first "=" into the trimmed name and
// value; false when the line has no "=".
bool SplitPropertyLine(const std::string& line, std::string& name, std::string& value);

// Writes "Name = value" lines for the stored properties, in declaration order.
std::string WriteProperties(TPersistent& object);
// Reads such lines back through the setters; unknown names raise EReadError.
void ReadProperties(TPersistent& object, const std::string& text);

enum class TOperation { opInsert, opRemove };

class TComponent : public TPersistent {
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string ClassName() const override { return "TComponent"; }

  TComponent* Owner() const { return FOwner; }
  const std::string& Name() const { return FName; }
  virtual void SetName(const std::string& name) { FName = name; }
  intptr_t Tag() const { return FTag; }
  void SetTag(intptr_t tag) { FTag = tag; }
  bool IsSubComponent() const { return FSubComponent; }
  void SetSubComponent(bool value) { FSubComponent = value; }

  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int index) const { return FComponents.at(index); }
  TComponent* FindComponent(const std::string& name) const;

  // Asks to be told (Notification with opRemove) when AComponent is freed.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

 protected:
  virtual void Notification(TComponent* AComponent, TOperation Operation);

 private:
  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

  TComponent* FOwner = nullptr;
  std::string FName;
  intptr_t FTag = 0;
  bool FSubComponent = false;
  std::vector<TComponent*> FComponents;  // owned
  std::vector<TComponent*> FFreeNotifies;
};

// Event with the sending object.
using TNotifyEvent = std::function<void(TPersistent* Sender)>;

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  // Transfer up to count bytes; return how many were moved.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t position) { Seek(position, soBeginning); }
  virtual int64_t Size();

  // Whole transfers: raise "Stream read error" / "Stream write error" when short.
  void ReadBuffer(void* buffer, std::size_t count);
  void WriteBuffer(const void* buffer, std::size_t count);
};

// Open modes, as the platform combines them.
enum : uint32_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,
};

class TFileStream : public TStream {
 public:
  // Raises EFOpenError / EFCreateError with the system's reason.
  TFileStream(const std::string& fileName, uint32_t mode);
  // Takes over handle, a descriptor already open on fileName.
  TFileStream(const std::string& fileName, int handle) : FFileName(fileName), FHandle(handle) {}
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  const std::string& FileName() const { return FFileName; }
  // Flushes to the file and closes it; raises EWriteError when the system
  // reports a failure on the way (the destructor closes silently).
  void Close();

 private:
  std::string FFileName;
  int FHandle = -1;
};

class TMemoryStream : public TStream {
 public:
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }

  void LoadFromStream(TStream& stream);
  void LoadFromFile(const std::string& fileName);
  void SaveToFile(const std::string& fileName);
  void Clear();
  const uint8_t* Memory() const { return FData.data(); }
  uint8_t* Memory() { return FData.data(); }
  void SetSize(std::size_t size) { FData.resize(size); }

 private:
  std::vector<uint8_t> FData;
  std::size_t FPosition = 0;
};

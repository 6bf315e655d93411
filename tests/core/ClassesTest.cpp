/*
 * Checks text storage of published properties, component ownership and removal notices, file and
 * memory streams, and small string helpers. The two Persistent tests share TSample as their
 * subject, while the others build their own objects or pass literals. Property text makes a full
 * round trip: one sample is written, a second reads the result, and the fields are compared. Some
 * stream tests depend on Unix paths such as /dev/full.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "TestFiles.h"
#include "platform/core/Classes.h"

namespace {

class TSample : public TPersistent {
 public:
  std::string ClassName() const override { return "TSample"; }
  float Scale = 100;
  int Mode = 1;
  std::string Text;
  // The accessors capture this, so the returned list must not be used after the object is gone.
  // The defaults 100 and 1 have to match the field initialisers, otherwise a fresh sample would no
  // longer write as empty text. Mode is an index into the names, so 1 is mdB and 2 is mdC.
  std::vector<TPropertyInfo> PublishedProperties() override {
    return {FloatProperty("Scale", [this] { return Scale; }, [this](float v) { Scale = v; }, 100),
            EnumProperty("Mode", {"mdA", "mdB", "mdC"}, [this] { return Mode; },
                         [this](int v) { Mode = v; }, 1),
            StringProperty("Text", [this] { return Text; },
                           [this](const std::string& v) { Text = v; })};
  }
};

TEST(Persistent, AssignWithoutSupportRaisesConversionError) {
  TSample a, b;
  try {
    a.Assign(&b);
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TSample to a TSample");
  }
  EXPECT_THROW(a.Assign(nullptr), EConvertError);
}

TEST(Persistent, OnlyStoredPropertiesAreWrittenAndReadBack) {
  TSample sample;
  EXPECT_EQ(WriteProperties(sample), "");
  sample.Scale = 78.125f;
  EXPECT_EQ(WriteProperties(sample), "Scale = 78.125\n");
  // Unlike 78.125, this value has no exact binary form, so the text must carry enough digits for
  // the exact float comparison after reading.
  sample.Scale = 78.645836f;
  sample.Mode = 2;
  // The apostrophe is written doubled and the line feed leaves the quotes as #10, which keeps the
  // whole value on one line of text.
  sample.Text = "it's\nhere";
  const std::string text = WriteProperties(sample);
  EXPECT_EQ(text, "Scale = 78.645836\nMode = mdC\nText = 'it''s'#10'here'\n");
  TSample copy;
  ReadProperties(copy, text);
  EXPECT_EQ(copy.Scale, sample.Scale);
  EXPECT_EQ(copy.Mode, 2);
  EXPECT_EQ(copy.Text, sample.Text);
  // An unknown property name and an unknown enum name under a valid property raise different
  // exception types.
  EXPECT_THROW(ReadProperties(copy, "Nope = 1"), EReadError);
  EXPECT_THROW(ReadProperties(copy, "Mode = mdZ"), EConvertError);
}

TEST(Component, OwnerFreesWhatItOwnsAndHearsOfRemovals) {
  struct TWatcher : TComponent {
    using TComponent::TComponent;
    TComponent* Removed = nullptr;
    void Notification(TComponent* c, TOperation op) override {
      TComponent::Notification(c, op);
      if (op == TOperation::opRemove) Removed = c;
    }
  };
  // Static because a local class cannot use automatic variables of the enclosing function. It
  // therefore keeps its value if the test is repeated in one process, hence the reset below.
  static int destroyed = 0;
  struct TCounted : TComponent {
    using TComponent::TComponent;
    ~TCounted() override { ++destroyed; }
  };
  destroyed = 0;
  auto owner = std::make_unique<TComponent>(nullptr);
  auto* watcher = new TWatcher(owner.get());
  auto* child = new TCounted(owner.get());
  child->SetName("Child");
  new TCounted(owner.get());
  EXPECT_EQ(owner->ComponentCount(), 3);
  EXPECT_EQ(owner->FindComponent("Child"), child);
  watcher->FreeNotification(child);
  delete child;
  // Only the address is compared, since the child is already destroyed.
  EXPECT_EQ(watcher->Removed, child);
  EXPECT_EQ(owner->ComponentCount(), 2);
  owner.reset();
  // One count comes from the explicit delete and one from the owner freeing the unnamed child. The
  // watcher is not counted.
  EXPECT_EQ(destroyed, 2);
}

TEST(FileStream, OpenAndCreateErrorsNameTheFileAndReason) {
  try {
    TFileStream stream("/nonexistent/velvane/file.tga", fmOpenRead);
    FAIL();
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(),
              "Cannot open file \"/nonexistent/velvane/file.tga\". " + MissingPathText());
  }
  try {
    TFileStream stream("/nonexistent/velvane/file.tga", fmCreate);
    FAIL();
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(),
              "Cannot create file \"/nonexistent/velvane/file.tga\". " + MissingPathText());
  }
}

TEST(FileStream, WritesThatTheDeviceRefusesAreErrors) {
  // On Linux this device opens normally but fails writes as if the disk were full. Write reports
  // that through its count, WriteBuffer by throwing.
  TFileStream full("/dev/full", fmOpenWrite);
  const char bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(full.Write(bytes, 4), 0u);
  EXPECT_THROW(full.WriteBuffer(bytes, 4), EWriteError);
}

TEST(FileStream, RoundTripsBytesAndMemoryStreamReadsWholeFile) {
  const std::filesystem::path dir = MakeScratchDir("velvane-stream");
  const auto path = dir / "test.bin";
  {
    TFileStream out(path.string(), fmCreate);
    out.WriteBuffer("abcdef", 6);
    EXPECT_EQ(out.Position(), 6);
    out.Close();
  }
  TMemoryStream memory;
  memory.LoadFromFile(path.string());
  ASSERT_EQ(memory.Size(), 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(memory.Memory()), 6), "abcdef");
  char buffer[8];
  // Two of the six bytes remain from position 4, so a request for eight returns 2. The stream is
  // then at its end, and ReadBuffer throws even for one byte.
  memory.SetPosition(4);
  EXPECT_EQ(memory.Read(buffer, 8), 2u);
  EXPECT_THROW(memory.ReadBuffer(buffer, 1), EReadError);
  std::filesystem::remove_all(dir);
}

TEST(SysUtils, SystemErrorTextWithoutTrailingFullStop) {
  EXPECT_EQ(SysErrorMessage(ENOENT), MissingFileText());
  EXPECT_NE(SysErrorMessage(ENOENT).back(), '.');
}

TEST(SysUtils, ExtensionFollowsTheLastDotAfterTheLastSlash) {
  const struct {
    const char* FileName;
    const char* Extension;
  } cases[] = {{"picture.JPG", ".JPG"},
               {"archive.tar.gz", ".gz"},
               {"/my.pictures/image", ""},
               {"name.", "."},
               {"name", ""},
               {"/a/.hidden", ".hidden"},
               {"", ""},
               {"dir.d/x.tga", ".tga"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.FileName);
    EXPECT_EQ(ExtractFileExt(c.FileName), c.Extension);
  }
}

TEST(SysUtils, TrimDropsBlanksTabsAndCarriageReturns) {
  EXPECT_EQ(Trim(" \t a b \r"), "a b");
  EXPECT_EQ(Trim(" \t\r"), "");
  // Line feeds are not trimmed, unlike carriage returns.
  EXPECT_EQ(Trim("\nx\n"), "\nx\n");
}

TEST(Classes, PropertyLinesSplitAtTheFirstEquals) {
  std::string name, value;
  // Outer blanks go, but the quotes and the second equals sign stay in the value.
  ASSERT_TRUE(SplitPropertyLine("  Caption = 'a = b'  ", name, value));
  EXPECT_EQ(name, "Caption");
  EXPECT_EQ(value, "'a = b'");
  EXPECT_FALSE(SplitPropertyLine("object X: TY", name, value));
}

}  // namespace

// The template browser over the template files of three libraries A, B and
// C, opened in B: which files it lists, what it previews, and what a copy
// adds to B's file and to the library's custom tab.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Win/User/tests/UserTestSupport.h"
#include "Win32/Imaging/IplImage.h"
#include "Win32/Library/EffectTemplateKinds.h"
#include "Win32/Library/LibraryProgramFolder.h"
#include "Win32/Library/LibraryTemplateItem.h"
#include "Win32/Library/TemplateBrowserDlg.h"
#include "Win32/Library/tests/EffectTemplateTesting.h"
#include "Win32/Library/tests/LibraryWndTesting.h"
#include "Win32/Library/tests/TemplateBrowserTesting.h"
#include "Win32/Sb/Document/ColorEffect.h"
#include "Win32/Sb/Document/TextEffect.h"

namespace {

namespace fs = std::filesystem;
using template_test::Narrow;
using template_test::StreamNames;

using template_test::kColourMode;
using template_test::kTextMode;
using TemplateBrowser = template_test::TemplateBrowserTest;

// The largest difference of one channel between two images of one size.
int LargestDifference(const CIplImage& a, const CIplImage& b)
{
    const IplImage* x = a.GetImage();
    const IplImage* y = b.GetImage();
    // 256 is more than two channel values can differ by, so images that are missing or of
    // different sizes fail a check against an upper bound.
    if (!x || !y || x->width != y->width || x->height != y->height)
        return 256;
    // Rows are found by each image's own widthStep, since they may be padded, and hold three bytes
    // a pixel. The bytes are made unsigned first: 200 against 100 would otherwise be compared as
    // -56 against 100 and give 156.
    int largest = 0;
    for (int row = 0; row < x->height; ++row)
        for (int i = 0; i < x->width * 3; ++i)
            largest = std::max(largest, std::abs(static_cast<unsigned char>(x->imageData[row * x->widthStep + i]) -
                                                 static_cast<unsigned char>(y->imageData[row * y->widthStep + i])));
    return largest;
}

} // namespace

TEST_F(TemplateBrowser, ListsTheOtherLibrariesFilesOfTheKind)
{
    EXPECT_FALSE(CTemplateBrowserDlg::HasOtherTemplateFiles("B.kll", kColourMode)) << "no folder yet";
    ColourTemplates("B.kll", {{u"Own", 1}});
    // The copy's name differs from B's own file in case alone, so it must count as B's and not as
    // another library's.
    fs::copy_file(KindFile("Color", "B"), m_program + "Custom/Color/b.TPL");
    EXPECT_FALSE(CTemplateBrowserDlg::HasOtherTemplateFiles("B.kll", kColourMode)) << "B's own file only";
    ColourTemplates("A.kll", {{u"Red", 60}});
    ColourTemplates("C.kll", {{u"Blue", -60}});
    EXPECT_TRUE(CTemplateBrowserDlg::HasOtherTemplateFiles("B.kll", kColourMode));
    EXPECT_FALSE(CTemplateBrowserDlg::HasOtherTemplateFiles("B.kll", kTextMode)) << "no text templates";
    EXPECT_FALSE(CTemplateBrowserDlg::HasOtherTemplateFiles("B.kll", 2)) << "a mode without templates";

    OpenLibraryB(kColourMode);
    CTemplateBrowserDlg dialog(&Library(), "B.kll", kColourMode);
    ASSERT_TRUE(dialog.Create(CTemplateBrowserDlg::IDD, &Library()));
    std::vector<std::string> files = ComboTexts(dialog, CTemplateBrowserDlg::IDC_FILES);
    // The order in which the folder's files are found is not part of the check.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"A.tpl", "C.tpl"}));
    CString caption;
    dialog.GetWindowText(caption);
    // rfind from position 0 finds the text only at the very start. The prefix is 19 characters
    // long, so a longer caption has something after it.
    EXPECT_EQ(std::string(caption).rfind("Template Browser - ", 0), 0u) << caption;
    EXPECT_GT(caption.GetLength(), 19) << "the mode's name follows";
    dialog.DestroyWindow();
}

TEST_F(TemplateBrowser, PreviewsTheChosenTemplateAndCopiesItIntoTheLibrary)
{
    ColourTemplates("A.kll", {{u"Red", 60}, {u"Green", -30}});
    ColourTemplates("C.kll", {{u"Blue", -60}});
    OpenLibraryB(kColourMode);
    CTemplateBrowserDlg dialog(&Library(), "B.kll", kColourMode);
    ASSERT_TRUE(dialog.Create(CTemplateBrowserDlg::IDD, &Library()));

    Choose(dialog, CTemplateBrowserDlg::IDC_FILES, "A.tpl");
    // Choosing the file fills the second combo with its templates, in the order they were added.
    EXPECT_EQ(ComboTexts(dialog, CTemplateBrowserDlg::IDC_TEMPLATES), (std::vector<std::string>{"Red", "Green"}));
    Choose(dialog, CTemplateBrowserDlg::IDC_TEMPLATES, "Green");
    EXPECT_TRUE(CopyEnabled(dialog));
    ASSERT_NE(dialog.GetPreview(), nullptr);
    ASSERT_NE(dialog.GetPreview()->GetImage(), nullptr);
    EXPECT_EQ(dialog.GetPreview()->GetImage()->width, 120);
    EXPECT_EQ(dialog.GetPreview()->GetImage()->height, 90);

    // The colour renderer's own output on the background.
    CIplImage background(1029u);
    ASSERT_NE(background.GetImage(), nullptr);
    std::unique_ptr<CIplImage> expected(background.CreateResized(120, 90));
    ASSERT_NE(expected, nullptr);
    ColorEffect green;
    // These values repeat what ColourTemplates stored for "Green", so both pictures come from the
    // same settings.
    green.m_nRedShift = -30;
    green.m_nBrightness = 40;
    ASSERT_TRUE(green.AttachRenderer(&background, 15.0, 0));
    green.ApplyRenderer(expected.get(), 2000);
    EXPECT_LE(LargestDifference(*dialog.GetPreview(), *expected), 2);
    std::unique_ptr<CIplImage> plain(background.CreateResized(120, 90));
    // The comparison above would also pass if the effect did next to nothing, so the preview must
    // differ clearly from the untouched background as well.
    EXPECT_GT(LargestDifference(*dialog.GetPreview(), *plain), 10) << "the effect shows";

    // The entry belongs to the dialog's source store; the pointer is used just until the next
    // template is chosen.
    const CEffectTemplateEntry* source = dialog.GetSourceStore()->GetCurrent();
    ASSERT_NE(source, nullptr);
    PressCopy(dialog);
    // Copy goes dead after a copy and comes back when a template is chosen, so pressing it twice
    // does not add the template twice.
    EXPECT_FALSE(CopyEnabled(dialog));
    const std::vector<std::string> streams = StreamNames(KindFile("Color", "B"), "EffectStorage");
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_NE(streams[0], Narrow(source->m_szGuidName)) << "the copy has a GUID name of its own";
    EXPECT_EQ(streams[0], Narrow(dialog.GetCopiedGuidName()));
    CLibraryCategory* custom = Library().GetCategory("CustomColor");
    ASSERT_EQ(custom->GetCount(), 1);
    auto* item = static_cast<CLibraryTemplateItem*>(custom->GetAt(0));
    EXPECT_EQ(std::string(item->GetName()), "Green");
    // The item carries two names: its template key is the stream in B's own file, and its identity
    // key is still the GUID name of the template it was copied from.
    EXPECT_EQ(Narrow(item->GetTemplateKey()), streams[0]);
    EXPECT_EQ(Narrow(item->GetIdentityKey()), Narrow(source->m_szGuidName));

    // Chosen again, the same template copies again under another name.
    Choose(dialog, CTemplateBrowserDlg::IDC_TEMPLATES, "Green");
    EXPECT_TRUE(CopyEnabled(dialog));
    PressCopy(dialog);
    EXPECT_EQ(StreamNames(KindFile("Color", "B"), "EffectStorage").size(), 2u);
    EXPECT_EQ(custom->GetCount(), 2);
    dialog.DestroyWindow();

    // A new store reads B's file from disk, which shows that the copies were saved and are not
    // just held by the dialog.
    CColorFXTemplate copies(m_program.c_str(), "B.kll");
    copies.Reload();
    ASSERT_EQ(copies.GetList().GetCount(), 2);
    // GetCurrentSettings reads the current entry, so one has to be made current first.
    copies.SetCurrent(copies.GetList().GetAt(0));
    ColorEffect read;
    copies.GetCurrentSettings(read);
    EXPECT_EQ(read.m_nRedShift, -30);
}

TEST_F(TemplateBrowser, ACopiedTextTemplateKeepsItsNameAndIsDescribedByItsText)
{
    std::u16string text;
    // The text is 140 characters, 12 more than the 128 a description keeps, and the running
    // alphabet shows where it was cut.
    for (int i = 0; i < 140; ++i)
        text.push_back(static_cast<WCHAR>(u'A' + i % 26));
    {
        CTextFXTemplate store(m_program.c_str(), "A.kll");
        store.Reload();
        TextEffect effect;
        effect.SetText(text.c_str());
        ASSERT_EQ(store.AddTemplate(u"Long title", nullptr, effect), 1);
    }
    OpenLibraryB(kTextMode);
    CTemplateBrowserDlg dialog(&Library(), "B.kll", kTextMode);
    ASSERT_TRUE(dialog.Create(CTemplateBrowserDlg::IDD, &Library()));
    // No file is chosen first: A.tpl is the one file listed, so its templates have to be in the
    // combo as soon as the dialog opens.
    Choose(dialog, CTemplateBrowserDlg::IDC_TEMPLATES, "Long title");
    char shown[300] = {};
    ::GetDlgItemTextA(dialog.GetSafeHwnd(), CTemplateBrowserDlg::IDC_TEXT, shown, sizeof shown);
    // The dialog shows all 140 characters; just the description stored with the copy is shortened.
    EXPECT_EQ(std::string(shown), Narrow(text));
    ASSERT_NE(dialog.GetPreview(), nullptr);
    PressCopy(dialog);
    dialog.DestroyWindow();

    CTextFXTemplate copies(m_program.c_str(), "B.kll");
    copies.Reload();
    ASSERT_EQ(copies.GetList().GetCount(), 1);
    EXPECT_EQ(Narrow(copies.GetList().GetAt(0)->m_szName), "Long title");
    EXPECT_EQ(std::u16string(copies.GetList().GetAt(0)->m_szDescription), text.substr(0, 128));
    EXPECT_EQ(Library().GetCategory("CustomText")->GetCount(), 1);
}

TEST_F(TemplateBrowser, TheLibraryCommandOpensTheBrowserOnlyWhenAnotherLibraryHasTemplates)
{
    OpenLibraryB(kColourMode);
    // B has no other library beside it yet, so the command must end before the browser is reached.
    Library().OnLibraryCommand(40001);
    EXPECT_EQ(std::count(Library().m_calls.begin(), Library().m_calls.end(), "template browser"), 0);
    ColourTemplates("A.kll", {{u"Red", 60}});
    bool listed = false;
    // The hook runs in place of the modal dialog. Despite its name, listed records that the dialog
    // has no window yet when it is handed over, so the hook decides whether to open it.
    Library().m_browse = [&](CTemplateBrowserDlg& dialog) {
        listed = dialog.GetSafeHwnd() == nullptr;
        return IDCANCEL;
    };
    Library().OnLibraryCommand(40001);
    EXPECT_EQ(std::count(Library().m_calls.begin(), Library().m_calls.end(), "template browser"), 1);
    EXPECT_TRUE(listed);
    // A.kll still has its colour templates, so it is the mode alone that keeps the count at 1.
    m_host.m_nMode = 2;
    Library().OnLibraryCommand(40001);
    EXPECT_EQ(std::count(Library().m_calls.begin(), Library().m_calls.end(), "template browser"), 1)
        << "a mode without templates";
}

// The panels' calling orders, with the test standing in for a panel: save
// the edited effect as a template and hand it to the library; apply a
// template given its GUID name, keeping the effect's own key times; and
// rename the template through its library item.
TEST_F(TemplateBrowser, APanelSavesAppliesAndRenamesTemplatesThroughTheLibrary)
{
    OpenLibraryB(kColourMode);
    ColorEffect edited;
    edited.m_nContrast = 33;
    // The saved key time of 9 differs from the panel's 5 below, so the last checks can tell which
    // of them survived.
    edited.SetKeyTime(CMediaTime(0, 0, 9), 3);
    std::u16string guid;
    {
        CColorFXTemplate store(GetLibraryProgramFolder(), "B.kll");
        store.Reload();
        ASSERT_EQ(store.AddTemplate(u"Punchy", nullptr, edited), 1);
        // AddTemplate leaves the new entry current, which is how its generated GUID name is found.
        const CEffectTemplateEntry* added = store.GetCurrent();
        // The name is copied into a string of the test's own because the entry goes away with the
        // store at the end of this scope.
        guid = added->m_szGuidName;
        Library().AddCustomEffect(nullptr, Narrow(added->m_szName).c_str(), added->m_szGuidName, nullptr);
    }
    CLibraryCategory* custom = Library().GetCategory("CustomColor");
    ASSERT_EQ(custom->GetCount(), 1);

    ColorEffect panel;
    panel.SetKeyTime(CMediaTime(0, 0, 5), 3);
    {
        CColorFXTemplate store(GetLibraryProgramFolder(), "B.kll");
        store.Reload();
        ASSERT_TRUE(store.SelectTemplate(guid.c_str()));
        // GetCurrentSettings overwrites the whole effect, key times included. The panel's effect
        // is therefore put aside before the call and its key times copied back after it; in the
        // other order 5 would be lost to the template's 9.
        ColorEffect own = panel;
        store.GetCurrentSettings(panel);
        panel.CopyKeyTimes(own);
    }
    EXPECT_EQ(panel.m_nContrast, 33);
    EXPECT_EQ(panel.GetKeyTime(3), CMediaTime(0, 0, 5));

    // The rename command works on the selected item of the category shown, so both are set before
    // it is sent, and the new name is taken from the host.
    Library().ShowCategory("CustomColor");
    custom->GetAt(0)->ModifyFlags(CLibraryItem::kSelected, 0);
    m_host.m_strEffectName = "Punchier";
    Library().OnLibraryCommand(53421);
    EXPECT_EQ(std::string(custom->GetAt(0)->GetName()), "Punchier");
    CColorFXTemplate store(GetLibraryProgramFolder(), "B.kll");
    store.Reload();
    // There is still one entry, under the same GUID name: a rename changes the template in place.
    // A new GUID name would cut off the library item, which finds its template by it.
    ASSERT_EQ(store.GetList().GetCount(), 1);
    EXPECT_EQ(Narrow(store.GetList().GetAt(0)->m_szName), "Punchier");
    EXPECT_EQ(std::u16string(store.GetList().GetAt(0)->m_szGuidName), guid);
}

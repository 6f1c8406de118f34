/*
 * Adapts the two clip dialogs to the interfaces the library calls. Each wrapper owns its dialog as
 * a member and forwards calls to it, so scenes can be put in before DoModal and results read after
 * it, for as long as the wrapper lives. Language resources are switched in around each modal run.
 * The makers pass ownership of a new wrapper to the caller.
 */
#include "Win32/Sb/Panels/SceneDialogsForLibrary.h"

#include "Win32/Sb/Panels/RetimerDlg.h"
#include "Win32/Sb/Panels/SceneDetectorDlg.h"
#include "Win32/Utils/ResourceSwitch.h"

namespace {

class SceneDetectorForLibrary : public LibrarySceneDetector {
public:
    SceneDetectorForLibrary(const CString& path, CWnd* parent) : m_dialog(path, parent) {}
    void AddScene(int index, double start, double end, const CString& name, BYTE named) override
    {
        m_dialog.AddScene(index, start, end, name, named);
    }
    INT_PTR DoModal() override
    {
        CResourceSwitch language(kResourceLanguage);
        return m_dialog.DoModal();
    }
    bool GetNextScene(int& index, double& start, double& end, CString& name, BYTE& named,
                      CIplImage*& picture) override
    {
        return m_dialog.GetNextScene(index, start, end, name, named, picture);
    }

private:
    CSceneDetectorDlg m_dialog;
};

class RetimerForLibrary : public LibraryRetimer {
public:
    RetimerForLibrary(const CString& folder, CWnd* parent) : m_dialog(folder, parent) {}
    void SetScene(Scene* scene) override { m_dialog.SetScene(scene); }
    INT_PTR DoModal() override
    {
        INT_PTR answer = IDCANCEL;
        {
            // The inner block limits the switch to the modal run, so it has ended before the
            // result is copied.
            CResourceSwitch language(kResourceLanguage);
            answer = m_dialog.DoModal();
        }
        // Copied whatever the answer, cancel included, so a caller should look at the answer
        // before using the path.
        m_strOutputPath = m_dialog.m_strOutputPath;
        return answer;
    }

private:
    CRetimerDlg m_dialog;
};

} // namespace

std::unique_ptr<LibrarySceneDetector> CSceneDialogsForLibrary::MakeSceneDetector(const CString& path, CWnd* parent)
{
    return std::make_unique<SceneDetectorForLibrary>(path, parent);
}

std::unique_ptr<LibraryRetimer> CSceneDialogsForLibrary::MakeRetimer(const CString& mediaFolder, CWnd* parent)
{
    return std::make_unique<RetimerForLibrary>(mediaFolder, parent);
}

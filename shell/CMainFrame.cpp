#include "shell/CMainFrame.h"

#include "foundation/KX_Exception.h"
#include "foundation/KX_PlateHintCode.h"
#include "foundation/QLLangIni.h"
#include "foundationui/QLControls.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_PlateSelection.h"
#include "jobsui/CPlatteView.h"
#include "jobsui/KX_JobListBox.h"
#include "jobsui/KX_JobPropertiesDlg.h"
#include "jobsui/KX_JobQueueBar.h"
#include "jobsui/KX_JobView.h"
#include "laser/KX_LaserStream.h"
#include "laser/KX_RasterOutput.h"
#include "laser/KX_Trans.h"
#include "laserui/KX_InfoDlg.h"
#include "link/KX_ProtocolType.h"
#include "matlib/ZD_LaserLimits.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/StringResource.h"
#include "settings/KX_Settings.h"
#include "shell/CManagerApp.h"
#include "shell/KX_CommandIcons.h"
#include "shell/KX_FrameTransHost.h"
#include "shell/KX_GraverControlBar.h"
#include "shell/KX_GraverFrame.h"
#include "shell/KX_HistoryDlg.h"
#include "shell/KX_JobPositionBar.h"
#include "shell/KX_LaserPositionBar.h"
#include "shell/KX_ParamBar.h"
#include "shell/KX_PlateFileCommands.h"
#include "shell/KX_ServiceSnapshotCommand.h"
#include "shell/KX_SheetTrans.h"
#include "shell/KX_ToolWindowOrder.h"
#include "shell/KX_WindowList.h"
#include "shell/KX_ZoomBar.h"
#include "shellcore/KX_CommandIds.h"
#include "shellcore/KX_EngraverCommands.h"
#include "shellcore/KX_JobLogOpen.h"
#include "shellcore/KX_MenuResources.h"
#include "shellcore/KX_PlatteSnapshot.h"
#include "shellcore/KX_ProgramProfile.h"
#include "shellcore/KX_RecentFileList.h"
#include "shellcore/KX_ToolbarLayout.h"
#include "shellcore/KX_TransPort.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QStatusBar>
#include <QToolBar>

#include <cmath>
#include <exception>
#include <string_view>

using namespace kx_cmd;

namespace {

constexpr int kQueueFloatX = 150;
constexpr int kQueueFloatY = 150;
constexpr int kMaterialPaneChars = 28;
constexpr const char* kBarStateKey = "Layout";
constexpr int kBarStateVersion = 1;

QString ItemText(const char* key) {
    return QString(":") + key;
}

// Runs a handler as the framework's catch site does: a failure is reported, never passed on.
template <typename F> void Guarded(F&& f) {
    try {
        f();
    } catch (const KX_Exception& e) {
        e.ReportError();
    } catch (const std::exception& e) {
        platform::MessageBox(e.what(), "", platform::MB_OK | platform::MB_ICONSTOP);
    }
}

} // namespace

CMainFrame::CMainFrame(KX_Settings& settings, platform::CDocTemplate& plateTemplate,
                       KX_RecentFileList& recentFiles, QWidget* parent)
    : QLLangIniMDIFrameWnd(parent), m_settings(settings), m_plateTemplate(plateTemplate),
      m_recentFiles(recentFiles), m_commands(*this), m_router([this] { return Route(); }),
      m_pollTimer([this] { OnTimer(KX_PollTimer::kId); }) {
    setObjectName("mainFrame");
    KX_PlateViewEnvironment::Install(&m_plateViewEnvironment);
    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName("mdiClient");
    m_mdi->setBackground(QColor(171, 171, 171));
    setCentralWidget(m_mdi);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this] { ChildActivated(); });
    m_windowList = new KX_WindowList(*m_mdi, *this);
    // The one transmission controller, with the command streams and plate engines it makes.
    m_transHost = std::make_unique<KX_FrameTransHost>(*this);
    m_trans = std::make_unique<KX_Trans>(
        settings, [&settings] { return std::make_unique<KX_LaserStream>(settings); },
        [&settings] { return std::make_unique<KX_RasterOutput>(settings); });
    m_trans->SetHost(m_transHost.get());
    m_port = std::make_unique<KX_TransPort>(*m_trans);
    m_sheetTrans = std::make_unique<KX_SheetTrans>(*m_trans);
    m_status = std::make_unique<KX_EngraverStatus>(*m_port, *this, m_commands, settings);
    // The firmware update reaches the controller and the status timer through these.
    m_firmwareHooks = {[this] { return m_trans.get(); }, [this] { m_status->OnConnect(); },
                       [this](bool on) { m_status->SetSuppressErrors(on); },
                       [this] { m_status->ReleaseErrorPort(); }};
    m_engraverCommands = std::make_unique<KX_EngraverCommands>(
        *m_status, [this] { return GetActivePlatteDoc(); },
        [this] {
            KX_LaserFields fields;
            if (m_laserPositionBar) {
                fields.x = m_laserPositionBar->GetX();
                fields.y = m_laserPositionBar->GetY();
                fields.z = m_laserPositionBar->GetZ();
            }
            return fields;
        });
    CreateActions();
    MapFrameCommands();
}

void CMainFrame::OnInfo() {
    if (!m_trans || !m_status)
        return;
    // The question to the engraver may take seconds; the dialog shows what it answered.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const bool read = m_status->ReadGraverInfo(*m_transHost->GetGraverInfo());
    QGuiApplication::restoreOverrideCursor();
    if (!read)
        return;
    KX_InfoDlg dialog(this);
    dialog.SetGraverInfo(m_transHost->GetGraverInfo());
    dialog.exec();
}

void CMainFrame::MapFrameCommands() {
    m_plateFileCommands = std::make_unique<KX_PlateFileCommands>(*this, m_settings);
    KX_PlateFileCommands& files = *m_plateFileCommands;
    m_windowCommands.Add(ID_FILE_OPEN, [&files] { files.Open(); });
    for (int i = 0; i < kRecentFileCount; ++i)
        m_windowCommands.Add(ID_FILE_MRU_FILE1 + i, [&files, i] { files.OpenRecent(i); });
    m_windowCommands.Add(ID_FILE_SAVE, [&files] { files.Save(false); });
    m_windowCommands.Add(ID_FILE_SAVE_AS, [&files] { files.Save(true); });
    m_windowCommands.Add(ID_PLATE_SETUP, [&files] { files.PlateSetup(); });
    m_windowCommands.Add(ID_PROPERTIES, [this] {
        KX_JobPropertiesDlg dialog(this);
        dialog.SetJob(PropertiesJob());
        dialog.exec();
    });
    // Not while a plate is sent, whose jobs the dialog would change, and only beside a plate.
    m_windowCommands.AddUpdate(ID_PROPERTIES, [this](KX_CmdUI& ui) {
        ui.Enable(GetTransState() != KX_TransState::Sending && GetActivePlatteDoc() != nullptr &&
                  PropertiesJob() != nullptr);
    });
    for (int id : {ID_FILE_SAVE, ID_FILE_SAVE_AS, ID_PLATE_SETUP})
        m_windowCommands.AddUpdate(
            id, [this](KX_CmdUI& ui) { ui.Enable(GetActivePlatteDoc() != nullptr); });
    // The frame's commands that open windows of their own; the rest of its map is widget-free.
    m_windowCommands.Add(ID_INFO, [this] { OnInfo(); });
    m_windowCommands.Add(ID_SHOW_HISTORY,
                         [this] { KX_HistoryDlg::Run(this, m_jobLog.GetHandle()); });
    m_windowCommands.Add(ID_SERVICE_SNAPSHOT, [this] {
        CPlatteDoc* doc = GetActivePlatteDoc();
        std::unique_ptr<KX_PlatteSnapshot> plate;
        if (doc)
            plate = std::make_unique<KX_PlatteSnapshot>(*doc);
        KX_ServiceSnapshotCommand::Run(
            this, KX_ServiceSnapshotCommand::ApplicationSources(plate.get(), m_jobLog.GetHandle()));
    });
    m_windowCommands.Add(ID_PARAM_RELOAD, [this] {
        if (m_paramBar)
            m_paramBar->OnRestoreMaterial();
    });
    m_windowCommands.Add(ID_PARAM_SAVE_MATERIAL, [this] {
        if (m_paramBar)
            m_paramBar->OnStoreMaterial();
    });
    // Both while a plate is active and the bar's values were changed.
    for (int id : {ID_PARAM_RELOAD, ID_PARAM_SAVE_MATERIAL})
        m_windowCommands.AddUpdate(id, [this](KX_CmdUI& ui) {
            ui.Enable(GetActivePlatteDoc() != nullptr && m_paramBar && m_paramBar->IsModified());
        });
    // Always enabled; without a controller in the hooks it does nothing.
    m_windowCommands.Add(ID_UPDATE_FIRMWARE,
                         [this] { KX_FrameFirmware(this, m_firmwareHooks).Run(); });
}

CMainFrame::~CMainFrame() {
    m_pollTimer.Kill();
    // The controller's engines may point into the plate documents that go below.
    m_trans->SetHost(nullptr);
    m_trans->Close();
    // Plate windows go before the controller and the queue that their documents point to,
    // closed ones still waiting for their deletion as well.
    for (KX_GraverFrame* plate : findChildren<KX_GraverFrame*>())
        delete plate;
    for (QMdiSubWindow* child : m_mdi->subWindowList())
        delete child;
    // Closed already when the window was closed; a frame never closed closes it here.
    m_status->CloseJobLog();
    KX_PlateViewEnvironment::Install(nullptr);
}

// ---- creation

void CMainFrame::CreateActions() {
    for (const auto& command : KX_MenuResources::Commands()) {
        if (m_actions.count(command.id))
            continue;
        auto* action = new QAction(ItemText(command.key), this);
        action->setObjectName(QString::number(command.id));
        action->setIcon(KX_CommandIcon(command.id));
        action->setIconVisibleInMenu(false);
        int id = command.id;
        connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
        // Every command stays reachable by its accelerator whichever menu shows.
        addAction(action);
        m_actions[id] = action;
    }
    for (const auto& accelerator : KX_MenuResources::Accelerators())
        if (QAction* action = GetCommandAction(accelerator.id))
            action->setShortcut(QKeySequence(QString::fromLatin1(accelerator.keys)));
    GetCommandAction(ID_SERVICE_DIRECT)->setShortcutContext(Qt::WindowShortcut);
}

bool CMainFrame::Create(int timerIntervalMs, const std::string& jobLogPath,
                        const std::string& jobLogPassword, std::string& failure) {
    if (!CreateToolBars()) {
        failure = "The toolbars of the main window could not be created.";
        return false;
    }
    CreateStatusBar();
    CreateControlBars();
    SetPollTimer(timerIntervalMs);
    CreateQueueBar();
    LoadBarState();
    if (!KX_OpenJobLog(m_jobLog, jobLogPath, jobLogPassword, failure)) {
        m_pollTimer.Kill();
        return false;
    }
    m_status->SetJobLog(&m_jobLog);
    return true;
}

bool CMainFrame::CreateToolBars() {
    for (const auto& layout : KX_ToolbarLayout::Bars()) {
        auto* bar = new QToolBar(this);
        bar->setObjectName(QString::number(layout.id));
        bar->setWindowTitle(platform::ToQString(TheLangIni().GetText("Menu", layout.key, true)));
        bar->setIconSize(QSize(20, 20));
        bar->setAllowedAreas(Qt::AllToolBarAreas);
        for (int id : layout.buttons) {
            if (id == 0) {
                bar->addSeparator();
                continue;
            }
            QAction* action = GetCommandAction(id);
            if (!action)
                return false;
            bar->addAction(action);
        }
        m_toolBars[layout.id] = bar;
    }
    // Three rows, so that no bar has to hide its controls behind its extension button on a
    // screen 1280 pixels wide: the main toolbar with the laser position bar, the parameter bar
    // with the zoom bar, the job position bar with the engraver control bar.
    const std::vector<std::vector<int>> rows = {{BAR_MAIN, BAR_LASER_POSITION},
                                                {BAR_PARAMETER, BAR_ZOOM},
                                                {BAR_JOB_POSITION, BAR_ENGRAVER_CONTROL}};
    for (const auto& row : rows) {
        if (&row != &rows[0])
            addToolBarBreak(Qt::TopToolBarArea);
        for (int id : row)
            addToolBar(Qt::TopToolBarArea, m_toolBars[id]);
    }
    return true;
}

void CMainFrame::CreateControlBars() {
    KX_BarContext context;
    context.activeDoc = [this] { return GetActivePlatteDoc(); };
    context.activeView = [this]() -> CPlatteView* {
        KX_GraverFrame* child = GetActiveGraverFrame();
        return child ? &child->GetView() : nullptr;
    };
    context.isInch = [this] { return m_settings.GetCurrentUnit() == 1; };
    context.isConnected = [this] { return IsConnected(); };
    // The engraver's protocol type decides whether the head has a Z axis to show and move.
    context.protocolType = [] { return GetProtocolType(); };
    context.text = [](const std::string& section, const std::string& key) {
        return TheLangIni().GetText(section, key, true);
    };
    context.lensFocalInches = [] {
        std::vector<double> lenses;
        if (CManagerApp* app = CManagerApp::GetApp()) {
            const KX_LensList& list = app->GetCatalogue().GetLensList();
            for (int i = 1; i <= list.GetCount(); ++i)
                lenses.push_back(list.GetAtIndex(i).GetFocalLengthInch());
        }
        return lenses;
    };
    context.lensIndex = [this] { return m_settings.GetLensIndex(); };
    context.selectLens = [this](int position) {
        if (CManagerApp* app = CManagerApp::GetApp())
            m_settings.GetUserSetup().SetLens(app->GetCatalogue().GetLens(position));
        OnLensChanged();
    };
    m_paramBar = std::make_unique<KX_ParamBar>(KX_ParamBar::Environment{
        [this] { return GetActivePlatteDoc(); },
        []() -> KX_Catalogue* {
            CManagerApp* app = CManagerApp::GetApp();
            return app ? &app->GetCatalogue() : nullptr;
        },
        [this] { return m_settings.GetCurrentUnit(); },
        [this] { return GetTrans(); },
    });
    m_paramBar->SetupControls(GetToolBar(BAR_PARAMETER));
    m_jobPositionBar = std::make_unique<KX_JobPositionBar>(context);
    m_jobPositionBar->SetupControls(GetToolBar(BAR_JOB_POSITION));
    m_jobPositionBar->EnableFields(false);
    m_laserPositionBar = std::make_unique<KX_LaserPositionBar>(context);
    m_laserPositionBar->SetupControls(GetToolBar(BAR_LASER_POSITION));
    m_zoomBar = std::make_unique<KX_ZoomBar>(context);
    m_zoomBar->SetupControls(GetToolBar(BAR_ZOOM));
    m_zoomBar->FillPercentCombo();
    m_graverControlBar = std::make_unique<KX_GraverControlBar>(context);
    m_graverControlBar->SetupControls(GetToolBar(BAR_ENGRAVER_CONTROL));
}

void CMainFrame::RefreshControlBars() {
    if (m_paramBar)
        m_paramBar->UpdateControls();
    if (m_laserPositionBar) {
        m_laserPositionBar->UpdateControls();
        m_laserPositionBar->UpdateEnabling();
    }
    if (m_jobPositionBar)
        m_jobPositionBar->UpdateUnitLabels();
}

void CMainFrame::RefreshZoomBar() {
    if (m_zoomBar)
        m_zoomBar->FillPercentCombo();
}

void CMainFrame::CreateStatusBar() {
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QString::number(BAR_STATUS));
    m_messagePane = new QLabel(bar);
    m_messagePane->setObjectName("messagePane");
    bar->addWidget(m_messagePane, 1);
    m_materialPane = new QLabel(bar);
    m_materialPane->setObjectName(QString::number(kMaterialPane));
    m_materialPane->setMinimumWidth(m_materialPane->fontMetrics().averageCharWidth() *
                                    kMaterialPaneChars);
    m_materialPane->setFrameShape(QFrame::StyledPanel);
    bar->addPermanentWidget(m_materialPane);
    for (const char* lock : {"CAP", "NUM", "SCRL"}) {
        auto* pane = new QLabel(lock, bar);
        pane->setObjectName(lock);
        pane->setFrameShape(QFrame::StyledPanel);
        pane->setEnabled(false);
        bar->addPermanentWidget(pane);
    }
    setStatusBar(bar);
}

void CMainFrame::CreateQueueBar() {
    m_queueDock = new QDockWidget(this);
    m_queueDock->setObjectName(QString::number(BAR_JOB_QUEUE));
    m_queueDock->setAllowedAreas(Qt::NoDockWidgetArea);
    m_queueBar = new KX_JobQueueBar(m_queueDock);
    m_queueDock->setWidget(m_queueBar);
    m_queueDock->setWindowTitle(
        platform::ToQString(TheLangIni().GetText("Menu", "JobQueueTitle", true)));
    KX_JobQueue& queue = m_queueBar->GetQueue();
    queue.sendCommand = [this](int command) { RunCommand(command); };
    KX_JobListBox& list = m_queueBar->GetList();
    list.isOverPlateView = [this](const QPoint& global) {
        KX_GraverFrame* child = GetActiveGraverFrame();
        if (!child)
            return false;
        QWidget* view = &child->GetView();
        if (!view->isVisible() || !view->rect().contains(view->mapFromGlobal(global)))
            return false;
        // A drop only where the window system would deliver the release to the view: the
        // floating queue itself, or any other window lying over the view there, takes it.
        const QWidget* under = QApplication::widgetAt(global);
        return under != nullptr && (under == view || view->isAncestorOf(under));
    };
    list.deselectPlateJobs = [this] {
        if (CPlatteDoc* doc = GetActivePlatteDoc())
            KX_PlateSelection::DeselectAll(*doc, nullptr);
    };
    // The list's right button asks the active plate view for its menu.
    list.showContextMenu = [this](const QPoint& global) {
        if (KX_GraverFrame* child = GetActiveGraverFrame())
            child->GetView().OnContextMenu(global);
    };
    addDockWidget(Qt::RightDockWidgetArea, m_queueDock);
    m_queueDock->setFloating(true);
    m_queueDock->adjustSize();
    m_queueDock->move(kQueueFloatX, kQueueFloatY);
    new KX_ToolWindowOrder(*this, *m_queueDock);
}

bool CMainFrame::LoadFrame(int resourceId) {
    KX_MenuResources::RegisterStringResources();
    // Both menu resources are registered with the texts (the menu bar only shows the items of
    // one of them, so it is not registered itself).
    BuildMenus();
    m_currentMenu = 0;
    SwitchMenu();
    (void)resourceId;
    TranslateCommandTexts();
    RefreshRecentFiles();
    return true;
}

QMenu* CMainFrame::BuildMenu(int resourceId) {
    // The resource's popups are kept in a menu that never shows; the menu bar shows its items.
    auto* resource = new QMenu(this);
    resource->setObjectName(QString("menu%1").arg(resourceId));
    std::vector<QMenu*> stack{resource};
    for (const auto& entry : KX_MenuResources::Menu(resourceId)) {
        QMenu* current = stack.back();
        switch (entry.kind) {
        case KX_MenuResources::Entry::Popup: {
            QMenu* popup = current->addMenu(ItemText(entry.key));
            popup->setObjectName(QString("%1.%2").arg(resourceId).arg(entry.key));
            connect(popup, &QMenu::aboutToShow, this, [this] { UpdateCommandUI(); });
            if (std::string_view(entry.key) == "Window")
                m_windowList->Attach(*popup);
            stack.push_back(popup);
            break;
        }
        case KX_MenuResources::Entry::Command:
            current->addAction(GetCommandAction(entry.id));
            break;
        case KX_MenuResources::Entry::Separator:
            current->addSeparator();
            break;
        case KX_MenuResources::Entry::RecentFiles:
            for (int i = 0; i < kRecentFileCount; ++i)
                current->addAction(GetCommandAction(ID_FILE_MRU_FILE1 + i));
            m_recentMenus[resourceId] = current;
            break;
        case KX_MenuResources::Entry::End:
            if (stack.size() > 1)
                stack.pop_back();
            break;
        }
    }
    return resource;
}

void CMainFrame::BuildMenus() {
    for (int id : {MENU_FRAME, MENU_PLATE}) {
        m_menus[id] = BuildMenu(id);
        TheLangIni().RegisterMenu(id, m_menus[id]);
    }
}

void CMainFrame::SwitchMenu() {
    // Plate and job windows share the plate windows' menu; the frame's own shows without them.
    int wanted = GetActiveChild() ? MENU_PLATE : MENU_FRAME;
    if (wanted == m_currentMenu || !m_menus.count(wanted))
        return;
    QMenuBar* bar = menuBar();
    bar->clear();
    bar->addActions(m_menus[wanted]->actions());
    m_currentMenu = wanted;
}

// ---- routing

std::vector<KX_CommandTarget*> CMainFrame::Route() const {
    KX_GraverFrame* child = GetActiveGraverFrame();
    // The plate view has no commands of its own yet.
    return {nullptr,
            child ? &child->GetDocumentCommands() : nullptr,
            child,
            const_cast<KX_FrameCommands*>(&m_commands),
            m_engraverCommands.get(),
            const_cast<KX_WindowCommands*>(&m_windowCommands),
            m_appTarget};
}

bool CMainFrame::RunCommand(int id) {
    // A command runs only while its update handler allows it, as a disabled menu item would not.
    KX_CmdUI ui = m_router.Update(id);
    if (!ui.Enabled().value_or(false))
        return false;
    bool handled = false;
    Guarded([&] { handled = m_router.Execute(id); });
    // As after any message, the commands show the state the command left.
    UpdateCommandUI();
    return handled;
}

QAction* CMainFrame::GetCommandAction(int id) const {
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::UpdateCommandUI() {
    for (const auto& [id, action] : m_actions) {
        KX_CmdUI ui(id);
        Guarded([&] { ui = m_router.Update(id); });
        action->setEnabled(ui.Enabled().value_or(false));
        if (ui.Checked()) {
            action->setCheckable(true);
            action->setChecked(*ui.Checked());
        }
    }
    // The head's fields are editable while an engraver is connected, Z only on one with a Z axis.
    if (m_laserPositionBar)
        m_laserPositionBar->UpdateEnabling();
    CPlatteDoc* doc = GetActivePlatteDoc();
    if (m_paramBar) {
        m_paramBar->EnableControls(doc != nullptr, IsPlateIdle());
        if (doc)
            RefreshControlBars();
    }
    if (m_materialPane)
        m_materialPane->setText(
            doc ? platform::ToQString(doc->GetPlatte().GetMaterial().GetName().str()) : QString());
}

// ---- windows

QMdiSubWindow* CMainFrame::GetActiveChild() const {
    if (QMdiSubWindow* child = m_mdi->activeSubWindow())
        return child;
    // An inactive main window keeps its current child.
    QList<QMdiSubWindow*> children = m_mdi->subWindowList(QMdiArea::ActivationHistoryOrder);
    return children.isEmpty() ? nullptr : children.last();
}

KX_GraverFrame* CMainFrame::GetActiveGraverFrame() const {
    return qobject_cast<KX_GraverFrame*>(GetActiveChild());
}

CPlatteDoc* CMainFrame::GetActivePlatteDoc() const {
    KX_GraverFrame* child = GetActiveGraverFrame();
    return child ? &child->GetDocument() : nullptr;
}

KX_GraverFrame* CMainFrame::NewPlate() {
    auto document = std::make_unique<CPlatteDoc>();
    if (!document->OnNewDocument())
        return nullptr;
    QString title = platform::ToQString(TheLangIni().GetText("STRINGS", "S_PLATE_TITLE", true)) +
                    QString::number(++m_plateCount);
    return AddPlateWindow(std::move(document), title);
}

KX_GraverFrame* CMainFrame::OpenPlate(const std::string& path) {
    auto document = std::make_unique<CPlatteDoc>();
    try {
        document->OnOpenDocument(path);
    } catch (const KX_Exception& e) {
        e.ReportError();
        return nullptr;
    }
    KX_GraverFrame* child = AddPlateWindow(std::move(document), QString());
    PlateFileNamed(*child, path);
    return child;
}

QMdiSubWindow* CMainFrame::OpenJobWindow(CPlatteDoc& doc, KX_Job& job) {
    if (QPointer<QMdiSubWindow> old = m_jobWindows[&doc])
        delete old.data();
    auto* view = new KX_JobView(doc, job);
    auto* scroll = new QScrollArea;
    scroll->setBackgroundRole(QPalette::Dark);
    scroll->setWidget(view);
    auto* child = m_mdi->addSubWindow(scroll);
    child->setAttribute(Qt::WA_DeleteOnClose);
    // The view learns of its job's end through the plate's hints; the window then goes.
    connect(view, &KX_JobView::JobGone, child, [child] { child->deleteLater(); });
    m_jobWindows[&doc] = child;
    view->OnInitialUpdate();
    child->setWindowTitle(view->Title());
    child->resize(view->size() + QSize(40, 60));
    child->show();
    m_mdi->setActiveSubWindow(child);
    return child;
}

KX_Job* CMainFrame::PropertiesJob() const {
    // The single selected job of the active plate, else the queue's selected job.
    if (CPlatteDoc* doc = GetActivePlatteDoc(); doc && doc->IsOneJobSelected())
        if (KX_Job* job = doc->GetLastSelectedJob())
            return job;
    return m_queueBar ? m_queueBar->GetQueue().GetSelectedJob() : nullptr;
}

void CMainFrame::PlateFileNamed(KX_GraverFrame& child, const std::string& path) {
    const size_t slash = path.find_last_of('/');
    child.setWindowTitle(
        platform::ToQString(slash == std::string::npos ? path : path.substr(slash + 1)));
    m_recentFiles.Add(path);
    RefreshRecentFiles();
    UpdateTitle();
}

KX_GraverFrame* CMainFrame::AddPlateWindow(std::unique_ptr<CPlatteDoc> document,
                                           const QString& title) {
    if (m_queueBar)
        document->SetJobQueue(&m_queueBar->GetQueue());
    const CPlatteDoc* plate = document.get();
    document->SetStartHooks(
        {[this] { return IsConnected(); }, [this] { return m_status->EnsureConnection(); },
         [this] {
             if (CPlatteDoc* doc = GetActivePlatteDoc())
                 doc->Start();
         },
         [this](CPlatteDoc& doc, int byStartKey) { m_status->StartPlate(&doc, byStartKey); },
         [this](const KX_COORD& target) { m_status->MoveGraverTo(target); }});
    auto* child = new KX_GraverFrame(std::move(document), m_plateTemplate, title);
    child->GetPlateCommands().SetBusyQuery([this] { return m_commands.IsBusy(); });
    child->SetSaver(
        [this](KX_GraverFrame& plate) { return m_plateFileCommands->SavePlate(plate, false); });
    child->GetPlateCommands().SetConnectedQuery([this] { return IsConnected(); });
    m_mdi->addSubWindow(child);
    connect(child, &QObject::destroyed, this, [this, plate] {
        // The plate's job window goes with it.
        if (auto it = m_jobWindows.find(plate); it != m_jobWindows.end()) {
            if (it->second)
                it->second->deleteLater();
            m_jobWindows.erase(it);
        }
        // The window is gone from the area only after this returns.
        QMetaObject::invokeMethod(
            this, [this] { ChildActivated(); }, Qt::QueuedConnection);
    });
    // A run of the closing plate stops using its jobs before they are deleted, and stops: the
    // controller has nothing left to send of it and would wait for the plate's end for ever.
    child->GetDocument().SetCloseHook([this](CPlatteDoc& closing) {
        if (m_trans->ReleaseDocument(&closing) && m_trans->IsTransmitting())
            m_status->OnStop();
    });
    child->showMaximized();
    m_mdi->setActiveSubWindow(child);
    // The plate fits the window it was given.
    child->GetView().OnInitialUpdate();
    child->TranslateCommandTexts();
    ChildActivated();
    return child;
}

void CMainFrame::ChildActivated() {
    SwitchMenu();
    UpdateTitle();
    // The zoom box shows the zoom of the plate now in front.
    RefreshZoomBar();
    UpdateCommandUI();
}

void CMainFrame::ArrangeWindows(int command) {
    switch (command) {
    case ID_WINDOW_CASCADE:
        m_mdi->cascadeSubWindows();
        break;
    case ID_WINDOW_TILE_HORZ:
        m_mdi->tileSubWindows();
        break;
    default:
        break;
    }
}

QToolBar* CMainFrame::GetToolBar(int id) const {
    auto it = m_toolBars.find(id);
    return it == m_toolBars.end() ? nullptr : it->second;
}

bool CMainFrame::HasBar(int id) const {
    return GetToolBar(id) || (id == BAR_STATUS && statusBar()) ||
           (id == BAR_JOB_QUEUE && m_queueDock);
}

bool CMainFrame::IsBarVisible(int id) const {
    if (QToolBar* bar = GetToolBar(id))
        return !bar->isHidden();
    if (id == BAR_STATUS)
        return !statusBar()->isHidden();
    if (id == BAR_JOB_QUEUE && m_queueDock)
        return !m_queueDock->isHidden();
    return false;
}

void CMainFrame::ShowBar(int id, bool show) {
    if (QToolBar* bar = GetToolBar(id))
        bar->setVisible(show);
    else if (id == BAR_STATUS)
        statusBar()->setVisible(show);
    else if (id == BAR_JOB_QUEUE && m_queueDock)
        m_queueDock->setVisible(show);
}

bool CMainFrame::QueueHasSelection() const {
    return m_queueBar && m_queueBar->GetQueue().HasSelection();
}

bool CMainFrame::HasZoomCombo() const {
    QToolBar* bar = GetToolBar(BAR_ZOOM);
    return bar && bar->findChild<QComboBox*>(QString::number(169));
}

void CMainFrame::UpdateZoomCombo(int percent) {
    CPlatteDoc* doc = GetActivePlatteDoc();
    QToolBar* bar = GetToolBar(BAR_ZOOM);
    QComboBox* combo = bar ? bar->findChild<QComboBox*>(QString::number(169)) : nullptr;
    if (percent <= 0 || !doc || percent > KX_FrameCommands::kZoomCeiling || !combo)
        return;
    QString text = QString("%1 %").arg(percent);
    if (combo->currentText() != text) {
        doc->SetZoom(percent);
        doc->UpdateAllViews(nullptr, KX_PlateHint::Zoom);
    }
    if (combo->count() > 0 && combo->itemText(combo->count() - 1) != "400 %")
        combo->removeItem(combo->count() - 1);
    int index = combo->findText(text);
    if (index < 0) {
        combo->addItem(text);
        index = combo->count() - 1;
    }
    combo->setCurrentIndex(index);
}

// ---- timer 42

int CMainFrame::SetPollTimer(int ms) {
    return m_pollTimer.Set(ms);
}

void CMainFrame::OnTimer(int id) {
    if (id != KX_PollTimer::kId)
        return;
    Guarded([&] { m_status->Tick(); });
    // The update handlers run on every tick: Stop's writes the job log of a finished run.
    UpdateCommandUI();
}

void CMainFrame::ReArmTimer() {
    // The timer is re-armed before each tick's handler runs; a box opened now keeps it ticking.
}

void CMainFrame::SetRotaryFixture(const KX_RotaryFixture& fixture) {
    m_settings.SetUseRotaryFixture(fixture.inUse ? 1 : 0);
    m_settings.SetRotaryDiameter(fixture.diameterMm);
    // Every plate window shows the fixture as it is now.
    for (platform::CDocument* document : m_plateTemplate.GetDocuments())
        document->UpdateAllViews(nullptr, 0);
}

void CMainFrame::RescanSpool() {
    if (!m_queueBar)
        return;
    KX_JobQueue& queue = m_queueBar->GetQueue();
    int added = 0;
    Guarded([&] { added = queue.ScanSpoolDirectory(true); });
    if (added != 1)
        return;
    // Loading the new job read the materials again, perhaps with materials that another program
    // added: the parameter bar offers what the catalogue now holds.
    RefreshMaterialBars();
    // A new job that asks to be placed or printed at once is handled here; any other new job
    // brings the manager to the operator's attention.
    const bool autoPlace = queue.RequestAutoPlace();
    const bool quickPosition = queue.RequestQuickPosition();
    if (!autoPlace && !quickPosition)
        if (CManagerApp* app = CManagerApp::GetApp())
            app->BringMainWindowToFront();
}

bool CMainFrame::IsConnected() const {
    return m_trans->IsConnected();
}

KX_TransState CMainFrame::GetTransState() const {
    return m_trans->GetState();
}

bool CMainFrame::IsRotaryFixtureInUse() const {
    return m_settings.GetUseRotaryFixture() != 0;
}

KX_SheetGraver* CMainFrame::GetGraver() {
    return m_sheetTrans.get();
}

KX_HeadPosition CMainFrame::GetLaserPosition() const {
    KX_HeadPosition head;
    if (!m_laserPositionBar)
        return head;
    auto micrometres = [](std::optional<double> value) {
        return KX_TruncateTo<int32_t>(std::round(value.value_or(0.0)));
    };
    head.x = micrometres(m_laserPositionBar->GetX());
    head.y = micrometres(m_laserPositionBar->GetY());
    head.z = micrometres(m_laserPositionBar->GetZ());
    return head;
}

void CMainFrame::SelectCurrentLens() {
    if (m_laserPositionBar)
        m_laserPositionBar->SelectCurrentLens();
}

// ---- engraver control bar indicators

void CMainFrame::ShowFilterFull(bool full) {
    if (m_graverControlBar)
        m_graverControlBar->SetLampImage(KX_GraverControlBar::FilterLamp,
                                         full ? KX_GraverControlBar::Alarm
                                              : KX_GraverControlBar::Fine);
}

void CMainFrame::ShowExhaustReady(bool ready) {
    if (m_graverControlBar)
        m_graverControlBar->SetLampImage(KX_GraverControlBar::ExhaustLamp,
                                         ready ? KX_GraverControlBar::Fine
                                               : KX_GraverControlBar::Alarm);
}

void CMainFrame::ShowExhaustRunning(bool running) {
    if (QAction* action = GetCommandAction(ID_EXHAUST)) {
        action->setCheckable(true);
        action->setChecked(running);
    }
}

void CMainFrame::ShowLamps(bool lamp174, bool lamp175) {
    if (!m_graverControlBar)
        return;
    m_graverControlBar->SetLampImage(
        KX_GraverControlBar::Lamp1, lamp174 ? KX_GraverControlBar::Lit : KX_GraverControlBar::Dark);
    m_graverControlBar->SetLampImage(
        KX_GraverControlBar::Lamp2, lamp175 ? KX_GraverControlBar::Lit : KX_GraverControlBar::Dark);
}

void CMainFrame::ShowStatusMessage(const std::string& section, const std::string& key) {
    ShowInformation(section.empty() || key.empty() ? key
                                                   : TheLangIni().GetText(section, key, true));
}

void CMainFrame::EndStatusMessage(const std::string& section, const std::string& key) {
    if (m_graverControlBar && m_graverControlBar->GetInformation() ==
                                  platform::ToQString(TheLangIni().GetText(section, key, true)))
        ShowInformation("");
}

// The status message stands in the information field of the engraver control bar, beside the
// lamps it explains.
void CMainFrame::ShowInformation(const std::string& text) {
    if (m_graverControlBar)
        m_graverControlBar->SetInformation(platform::ToQString(text));
}

// ---- texts and state

void CMainFrame::ShowMessage(const std::string& text) {
    ShowInformation(text.empty() ? "" : TheLangIni().GetText("INFOS", text, true));
}

void CMainFrame::UpdateTitle() {
    if (m_queueBar)
        m_queueBar->SetTexts();
    if (m_queueDock)
        m_queueDock->setWindowTitle(
            platform::ToQString(TheLangIni().GetText("Menu", "JobQueueTitle", true)));
    for (const auto& layout : KX_ToolbarLayout::Bars())
        if (QToolBar* bar = GetToolBar(layout.id))
            bar->setWindowTitle(
                platform::ToQString(TheLangIni().GetText("Menu", layout.key, true)));
    std::string title;
    platform::LoadStringResource(MENU_FRAME, title);
    QString text = platform::ToQString(title);
    if (KX_GraverFrame* child = GetActiveGraverFrame())
        text += " - [" + child->windowTitle() + "]";
    setWindowTitle(text);
}

void CMainFrame::RefreshRecentFiles() {
    const auto& entries = m_recentFiles.GetEntries();
    for (int i = 0; i < kRecentFileCount; ++i) {
        QAction* action = GetCommandAction(ID_FILE_MRU_FILE1 + i);
        if (!action)
            continue;
        if (i < int(entries.size())) {
            action->setText(QString("&%1 %2").arg(i + 1).arg(platform::ToQString(entries[i])));
            action->setVisible(true);
        } else {
            // An empty list shows its first item, disabled, under its own name.
            action->setText(platform::ToQString(TheLangIni().GetText("Menu", "RecentFile", true)));
            action->setVisible(i == 0 && entries.empty());
        }
    }
}

void CMainFrame::RefreshParameterBars() {
    if (m_paramBar)
        m_paramBar->FillMaterialCombo();
    if (CPlatteDoc* doc = GetActivePlatteDoc())
        m_commands.SetZoomFloor(int16_t(doc->GetZoom()));
}

void CMainFrame::RefreshMaterialBars() {
    if (m_paramBar)
        m_paramBar->FillMaterialCombo();
}

ZD_Material* CMainFrame::GetActivePlatteMaterial() const {
    CPlatteDoc* doc = GetActivePlatteDoc();
    return doc ? &doc->GetPlatte().GetMaterial() : nullptr;
}

bool CMainFrame::IsPlateIdle() const {
    return GetActivePlatteDoc() != nullptr &&
           !(IsConnected() && GetTransState() == KX_TransState::Sending);
}

bool CMainFrame::ConfirmComPortSwitch(const std::string& port) {
    const KX_TransState state = GetTransState();
    if (state != KX_TransState::Closed && state != KX_TransState::Idle) {
        platform::MessageBox(TheLangIni().GetText("INFOS", "I_TRANMISSION_IN_PROGRESS", true), "",
                             platform::MB_OK | platform::MB_ICONINFORMATION);
        return false;
    }
    platform::MessageBox(TheLangIni().GetText("INFOS", "I_SWITCH_COM_1", true) + " " + port +
                             TheLangIni().GetText("INFOS", "I_SWITCH_COM_2", true),
                         "", platform::MB_OK | platform::MB_ICONEXCLAMATION);
    // The next connection opens the new port.
    m_trans->Close();
    return true;
}

void CMainFrame::OnLensChanged() {
    // The engraver focuses with the new lens at once, unless it is busy with a plate.
    if (!IsConnected() || GetTransState() == KX_TransState::Sending)
        return;
    try {
        m_trans->SendCheckStatus(uint32_t(m_settings.GetFocalLengthZUnits()));
    } catch (const KX_Exception& e) {
        e.ReportError();
    }
}

bool CMainFrame::CanTurnPlates() const {
    return m_settings.GetEngraverType().GetMaxRotaryDiameter() >= 1 &&
           !m_settings.GetUseHoneycombTable();
}

bool CMainFrame::CanUseRotaryFixture() const {
    if (GetTransState() == KX_TransState::Sending || !CanTurnPlates())
        return false;
    // A flat plate that holds jobs stays flat: they were placed for the flat table.
    CPlatteDoc* doc = GetActivePlatteDoc();
    return !(doc && doc->GetJobCount() > 0 && !doc->IsRotaryPlate());
}

bool CMainFrame::CanUseHoneycombTable() const {
    if (GetTransState() == KX_TransState::Sending ||
        m_settings.GetEngraverType().GetMaxRotaryDiameter() < 1)
        return false;
    if (!GetActivePlatteDoc())
        return true;
    return !m_settings.GetUseRotaryFixture();
}

std::optional<KX_RotaryFixture> CMainFrame::GetActivePlateFixture() const {
    if (CPlatteDoc* doc = GetActivePlatteDoc())
        return doc->GetFixtureToBurn();
    return std::nullopt;
}

bool CMainFrame::ApplyRotaryToActivePlate(const KX_RotaryFixture& fixture) {
    CPlatteDoc* doc = GetActivePlatteDoc();
    if (!doc)
        return false;
    if (fixture.inUse)
        doc->SetRotaryPlate(fixture.diameterMm);
    else if (doc->IsRotaryPlate())
        doc->SetFlatPlate(true);
    doc->SetModifiedFlag(true);
    return true;
}

// ---- closing

void CMainFrame::SaveBarState() {
    QByteArray state = saveState(kBarStateVersion).toBase64();
    platform::WritePrivateProfileString(kBarStateSection, kBarStateKey, state.constData(),
                                        kProgramProfile);
}

void CMainFrame::LoadBarState() {
    std::string state =
        platform::GetProfileString(kBarStateSection, kBarStateKey, "", kProgramProfile);
    if (!state.empty())
        restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)), kBarStateVersion);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    SaveBarState();
    m_recentFiles.WriteList(kProgramProfile);
    // A plate kept open (its save question cancelled) keeps the program open; the windows
    // after it are not asked.
    QList<QPointer<QMdiSubWindow>> children;
    for (QMdiSubWindow* child : m_mdi->subWindowList())
        children.append(child);
    for (const QPointer<QMdiSubWindow>& child : children) {
        if (child && !child->close()) {
            event->ignore();
            return;
        }
    }
    if (!m_mdi->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    m_pollTimer.Kill();
    // What the job log could not keep is told while the window still stands.
    m_status->CloseJobLog();
    event->accept();
}

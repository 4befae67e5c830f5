/*
 * ViewEnvironment answers a plate view's questions from fixed plate sizes and from fields a test
 * sets, and records the zooms, commands, messages and laser refreshes the view asks for. PlateView
 * installs it for each test, gives the document a 600 by 300 plate and builds the ruler frame only
 * when Show is called.
 */
#pragma once

// A plate document shown in its plate frame (the view with its rulers) on the offscreen
// platform, with the settings and main-frame state a view asks for.
#include "PlateEnvironment.h"
#include "jobs/CPlatteDoc.h"
#include "jobs/KX_PlateHint.h"
#include "jobsui/CPlatteView.h"
#include "jobsui/KX_PlateViewEnvironment.h"
#include "jobsui/KX_RulerFrame.h"

#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The settings and main-frame state of the tests, and a record of the commands the view called.
class ViewEnvironment : public KX_PlateViewEnvironment {
public:
    // 600000 by 300000 micrometres, the 600 by 300 plate that SetUp gives the document.
    int32_t GetUsableWidthUm() const override { return 600000; }
    int32_t GetUsableHeightUm() const override { return 300000; }
    bool IsInch() const override { return inch; }
    bool IsZoomTool() const override { return zoomTool; }
    // The overrides are const, so every field they change is declared mutable.
    void SetZoomTool(bool on) const override { zoomTool = on; }
    // Records the zoom, then applies it and sends the Zoom hint so every view of the document
    // rescales.
    void ApplyZoom(CPlatteDoc& doc, int32_t zoom) const override {
        zooms.push_back(zoom);
        doc.SetZoom(zoom);
        doc.UpdateAllViews(nullptr, KX_PlateHint::Zoom, nullptr);
    }
    bool IsLogPending() const override { return logPending; }
    bool IsWysiwyg() const override { return wysiwyg; }
    // The transport counts as open exactly when a test has set a head position.
    bool IsTransportOpen() const override { return head.has_value(); }
    // Fails without a head; otherwise reports the head with z at 0.
    bool ReadHead(KX_COORD& position, double& z) const override {
        if (!head) {
            return false;
        }
        position = *head;
        z = 0;
        return true;
    }
    void RefreshLaserPosition() const override { ++laserRefreshes; }
    void EnableJobPosition(bool on) const override { jobPositionEnabled = on; }
    // queueArea is in global coordinates and empty by default, so no point is over the queue until
    // a test sets it.
    bool IsOverJobQueue(const QPoint& global) const override { return queueArea.contains(global); }
    // Only records the request; no job leaves the document.
    void RemoveJobs(CPlatteDoc& doc) const override {
        (void)doc;
        commands.push_back("RemoveJob");
    }
    void ShowMessage(const std::string& section, const std::string& key) const override {
        messages.push_back(section + ":" + key);
    }
    void OpenMaterialDialog(CPlatteDoc& doc) const override {
        (void)doc;
        commands.push_back("MaterialDialog");
    }

    bool inch = false;
    bool wysiwyg = false;
    std::optional<KX_COORD> head;
    bool logPending = false;
    QRect queueArea;
    mutable bool zoomTool = false;
    mutable std::vector<int32_t> zooms;
    mutable std::vector<std::string> commands;
    mutable std::vector<std::string> messages;
    mutable int laserRefreshes = 0;
    mutable bool jobPositionEnabled = false;
};

// 96 dots per inch.
constexpr int32_t kPixelsPerMetre = 3780;

class PlateView : public testing::Test {
protected:
    PlateEnvironment jobsEnv;
    ViewEnvironment env;
    CPlatteDoc doc;
    std::unique_ptr<KX_RulerFrame> frame;

    void SetUp() override {
        // Installed before any view exists and removed in TearDown only after the frame is
        // destroyed, so a live view always finds this environment.
        KX_PlateViewEnvironment::Install(&env);
        *doc.GetPlatte().GetWidthPtr() = 600;
        *doc.GetPlatte().GetHeightPtr() = 300;
    }
    void TearDown() override {
        frame.reset();
        KX_PlateViewEnvironment::Install(nullptr);
    }
    // The pixel density is set before the frame is sized and shown. OnInitialUpdate runs only
    // after exposure, and processEvents then delivers the queued layout and paints.
    void Show(QSize size = {822, 400}) {
        frame = std::make_unique<KX_RulerFrame>(doc);
        View().SetPixelsPerMetre(kPixelsPerMetre);
        frame->resize(size);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        View().OnInitialUpdate();
        QCoreApplication::processEvents();
    }
    CPlatteView& View() { return frame->GetView(); }
    QWidget* Port() { return View().viewport(); }
    // The number of plate micrometres per device pixel; PlateDrag expects 755 at the fitted zoom.
    int32_t Divisor() { return View().GetScaledDC().GetScale(); }
    // The viewport pixel of a plate point.
    QPoint At(int32_t x, int32_t y) {
        // Device point minus the scroll offset gives the pixel in the viewport that QTest events
        // and Grab use.
        return View().GetScaledDC().PointToDevice({x, y}) - View().GetScrollPosition();
    }
    // Converted to RGB32 so pixels compare directly with qRgb values.
    QImage Grab() { return Port()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

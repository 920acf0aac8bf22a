#pragma once
// The screenshot program's registry: each library adds its named pictures
// with one Add<Library>Pictures function (declared here, listed in main.cpp).
#include <QString>
#include <functional>
#include <vector>

class QWidget;
class vtkRenderWindow;

struct Picture
{
    QString name; // file name without ".png"
    // Draws the picture into the given PNG path; false on failure.
    std::function<bool(const QString& path)> draw;
};
using PictureList = std::vector<Picture>;

// Writes what a render window shows (through vtkWindowToImageFilter).
bool SaveRenderWindow(vtkRenderWindow* window, const QString& path);
// Shows a widget, lets it lay out and writes what it shows.
bool SaveWidget(QWidget* widget, const QString& path);

void AddModelPictures(PictureList& pictures);
void AddModelDocumentPictures(PictureList& pictures);
void AddBodyDialogPictures(PictureList& pictures);
void AddMeshpourPictures(PictureList& pictures);
void AddMaterialPictures(PictureList& pictures);
void AddWorkbenchPictures(PictureList& pictures);
void AddTestWindowPictures(PictureList& pictures);
void AddJobControlPictures(PictureList& pictures);

// The material editor: the parameter row, the model chooser, the reference
// part, the input and modify dialogs, the manager with its load and save
// dialogs, the HTML review and the keyword-stream record.
#include "Model/ModelFixtures.h"

#include "CMylistMaterial.h"
#include "CSaveMaterial.h"
#include "LathwerkBodyDialog.h"
#include "MaterialDefinition.h"
#include "NewBuildXML.h"
#include "XML.h"
#include "input/FFI.h"
#include "pqMaterialComboBox.h"
#include "pqMaterialLineEdit.h"
#include "pqMaterialList.h"
#include "pqMaterialPla1.h"
#include "pqMaterialReference.h"
#include "pqModifyMaterialDialog.h"
#include "pqNewBuildApplay.h"
#include "pqNewMaterialDialog.h"
#include "pqReviewMaterials.h"
#include "ui_pqMaterialComboBox.h"
#include "ui_pqMaterialLineEdit.h"
#include "ui_pqMaterialReference.h"
#include "ui_pqNewBuildApplay.h"
#include "ui_pqSaveMaterial.h"

#include <QApplication>
#include <QImage>
#include <QHeaderView>
#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTextStream>
#include <QTreeView>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <gtest/gtest.h>

// Joined by literal concatenation, so the build must define the directory macro as a quoted
// string. The counts and defaults checked against this definition follow that file and change with
// it.
#define DELIVERED_DEFINITION ORVANTIDE_SOURCE_DIR "/Qt/Model/Resources/material_definition.def"

namespace {
// Pictures are compared by resource path. The tick stands for an entered value that passed, the
// mark for an empty or failing one, or for a row reset with SetImageFalse().
const QString kTick = ":/Resources/Icons/r.PNG";
const QString kMark = ":/Resources/Icons/f.PNG";

// Sends the event straight to the field, so no window needs the real focus. Leaving the field is
// what makes the row test its value and choose its picture; sendEvent() returns after that has
// happened.
void FocusOut(pqMaterialLineEdit& row)
{
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(row.form()->lineEdit, &out);
}

// Writes into the field behind the row's back. Unlike setValue(), which updates the picture too,
// this leaves the picture as it was until FocusOut().
void Type(pqMaterialLineEdit* row, const QString& text) { row->form()->lineEdit->setText(text); }

// Emits the signal alone, with no mouse event, so it reaches the slot even when the button is
// disabled or hidden. The material dialogs act on pressed(). A failed assertion leaves this
// helper, not the calling test.
void Press(QPushButton* b)
{
    ASSERT_TRUE(b);
    emit b->pressed();
}

// The manager's buttons act on released(), so Press() would do nothing visible there, and
// Release() nothing in the dialogs it opens.
void Release(QPushButton* b)
{
    ASSERT_TRUE(b);
    emit b->released();
}

// Every current row of the chooser gets a value.
void FillCurrent(pqMaterialComboBox* c, const QString& value = "0.2")
{
    // A model without parameters has a count of 0, so the loop leaves it alone. The values are set
    // without FocusOut(), hence the pictures do not change.
    for (int i = 0; i < c->GetCurrentNum(); ++i)
        Type(c->GetCurrentMaterialLineEdit()[i], value);
}

// An exact, case-sensitive search that gives -1 for a model the chooser does not list.
int ModelIndex(pqMaterialComboBox* c, const QString& model)
{
    return c->getMaterialList()->getList().indexOf(model);
}

// The chooser's rows of a model, by keyword.
pqMaterialLineEdit* RowOf(pqMaterialComboBox* c, const QString& model, const QString& keyword)
{
    // Rows are looked up by keyword so that the tests do not depend on the order of the parameters
    // in the definition. A model without rows, or a keyword it does not have, gives null.
    int n = 0;
    pqMaterialLineEdit** rows = c->getMaterialList()->getMaterialLineEditPointer(ModelIndex(c, model), &n);
    for (int i = 0; rows && i < n; ++i)
        if (rows[i]->Name() == keyword)
            return rows[i];
    return nullptr;
}
} // namespace

// ------------------------------------------------------------ the row
TEST(MaterialRow, RangeTestByDataTypeAndBounds)
{
    // The upper bound stands before the lower one, the same order in which SetMaxMin() takes its
    // pair.
    struct Case
    {
        QString type, upper, lower, value;
        bool passes;
    };
    // The bounds are tested for the type "float" alone, spelled in small letters: "Float" lets 7
    // pass over an upper bound of 0.5. Both ends belong to the range, so 0 and 0.5 pass while 0.6
    // and -1 fail. Text that is no number passes, and one empty bound switches the test off on
    // both sides, as -5 passes with a lower bound of 0.
    const Case cases[] = {
        {"", "0.5", "0", "abc", true},       {"int", "0.5", "0", "7", true},     {"bool", "1", "0", "5", true},
        {"Float", "0.5", "0", "7", true},    {"float", "0.5", "0", "0", true},   {"float", "0.5", "0", "0.5", true},
        {"float", "0.5", "0", "0.25", true}, {"float", "0.5", "0", "0.6", false}, {"float", "0.5", "0", "-1", false},
        {"float", "0.5", "0", "abc", true},  {"float", "", "0", "-5", true},     {"float", "0", "", "5", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.type + " [" + c.lower + "," + c.upper + "] " + c.value).toStdString());
        // A new row for each case, so that neither picture nor tooltip can be left over from the
        // case before.
        pqMaterialLineEdit row;
        row.setName("Poisson");
        row.SetDataType(c.type);
        row.SetMaxMin({c.upper, c.lower});
        Type(&row, c.value);
        // Type and bounds have to be in place by now, because the test runs as the field loses the
        // focus.
        FocusOut(row);
        EXPECT_EQ(row.IsInRange(), c.passes);
        // A failing value shows the mark and names the bounds; the value stays.
        EXPECT_EQ(row.imagePath(), c.passes ? kTick : kMark);
        // The tooltip must hold the bounds exactly when the value fails: for 0.6 it contains "0
        // and 0.5", lower bound first, and for 0.25 it does not.
        EXPECT_EQ(row.form()->label_2->toolTip().contains(c.lower + " and " + c.upper), !c.passes);
        EXPECT_EQ(row.Value(), c.value);
    }
}

TEST(MaterialRow, PictureValueAndStoredValue)
{
    pqMaterialLineEdit row;
    EXPECT_EQ(row.imagePath(), kMark);
    // The 34 is the row height that the chooser's layout is calculated with further down.
    EXPECT_EQ(row.size(), QSize(440, 34));
    row.setValue("");
    EXPECT_EQ(row.imagePath(), kMark);
    row.setValue("7.8");
    EXPECT_EQ(row.imagePath(), kTick);
    // Resets the picture and leaves the value, which is how a reopened dialog shows its defaults
    // as not yet entered.
    row.SetImageFalse();
    EXPECT_EQ(row.imagePath(), kMark);
    EXPECT_EQ(row.Value(), "7.8");
    Type(&row, "8"); // typing alone does not change the picture
    EXPECT_EQ(row.imagePath(), kMark);
    FocusOut(row);
    EXPECT_EQ(row.imagePath(), kTick);

    // StoreValue() keeps the "8" apart from the field, so emptying the field does not touch it and
    // ReStoreValue() can bring it back.
    row.StoreValue();
    Type(&row, "");
    FocusOut(row);
    EXPECT_EQ(row.imagePath(), kMark);
    row.ReStoreValue();
    EXPECT_EQ(row.Value(), "8");
    EXPECT_EQ(row.imagePath(), kMark); // restoring leaves the picture
    row.Clear();
    EXPECT_TRUE(row.IsEmpty());

    // A single blank counts as a value for a row. The input dialog is stricter with the name and
    // refuses blanks alone.
    Type(&row, " ");
    FocusOut(row);
    EXPECT_FALSE(row.IsEmpty());
    EXPECT_EQ(row.imagePath(), kTick);

    // The hidden facts come back as given; a long name is not cut.
    row.SetMLT({"1", "-1", "-2"});
    row.SetUTM("6");
    row.SetMaxMin({"", "0"});
    EXPECT_EQ(row.GetMLT(), QStringList({"1", "-1", "-2"}));
    EXPECT_EQ(row.GetUTM(), "6");
    EXPECT_EQ(row.GetMaxMin(), QStringList({"", "0"}));
    row.setName("PlasticWorkCoefficient");
    row.setUnit("J/Kg.K");
    EXPECT_EQ(row.Name(), "PlasticWorkCoefficient");
    EXPECT_EQ(row.Unit(), "J/Kg.K");
    QLabel* label = row.form()->label;
    // The label must be wide enough for the whole keyword, and the label, the picture and the
    // field must follow each other without overlapping.
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width());
    EXPECT_LT(label->geometry().right(), row.form()->label_2->x());
    EXPECT_LT(row.form()->label_2->geometry().right(), row.form()->lineEdit->x());
    // The right edge is fixed, so the room for a long keyword comes out of the field's width.
    EXPECT_EQ(row.form()->lineEdit->geometry().right(), 350); // the field still ends where it did
}

// --------------------------------------------------------- the chooser
TEST(MaterialChooser, FoldsSwitchesModelsAndKeepsTheirRows)
{
    pqMaterialComboBox chooser;
    // The spy is connected before init(), because init() already opens the chooser and emits the
    // first signal.
    QSignalSpy toggled(&chooser, &pqMaterialComboBox::modelToggled);
    // The number of parameter rows per model, in the order of the names given to init(): four for
    // IsoElastic, none for Rigid.
    const int counts[2] = {4, 0};
    chooser.init(2, counts, 2, {"IsoElastic", "Rigid"});
    EXPECT_TRUE(chooser.isExpanded());
    EXPECT_EQ(toggled.count(), 1);
    EXPECT_EQ(chooser.form()->pushButton->text(), "-");
    ASSERT_EQ(chooser.GetCurrentNum(), 4);
    // The row array is kept to check later that switching models hides and shows the same rows and
    // does not build new ones.
    pqMaterialLineEdit** iso = chooser.GetCurrentMaterialLineEdit();
    // The button's geometry is relative to its layout widget, so the widget's own y is added to
    // get its lower edge in the chooser. The rows start there: four rows end at bottom + 136, and
    // row 2 begins at bottom + 68.
    const int bottom = chooser.form()->layoutWidget->y() + chooser.form()->pushButton->geometry().bottom();
    EXPECT_EQ(chooser.height(), bottom + 4 * 34);
    EXPECT_EQ(iso[2]->y(), bottom + 2 * 34);
    EXPECT_EQ(chooser.sizeHint().height(), chooser.height() + 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(iso[i]->isHidden());

    // Folding needs every current value.
    FillCurrent(&chooser);
    // One empty row is enough to refuse the folding. The signal is still emitted, so the count
    // rises to 2 although the state stays the same.
    Type(iso[3], "");
    chooser.on_pushButton_clicked();
    EXPECT_TRUE(chooser.isExpanded());
    EXPECT_EQ(toggled.count(), 2);
    Type(iso[3], "0.3");
    EXPECT_FALSE(chooser.CurrentMaterialLineEditIsEmpty());

    // Rigid has no rows: the chooser shrinks to the button's bottom.
    chooser.setCurrentMaterial(1);
    // With no rows there is nothing that could be empty, so such a model counts as complete and
    // can be folded.
    EXPECT_EQ(chooser.Value(), "Rigid");
    EXPECT_EQ(chooser.GetCurrentNum(), 0);
    EXPECT_FALSE(chooser.CurrentMaterialLineEditIsEmpty());
    EXPECT_EQ(chooser.height(), bottom);
    EXPECT_TRUE(iso[0]->isHidden());
    chooser.setCurrentMaterial(0);
    // The same array comes back with its values, because the rows of the model left behind were
    // only hidden.
    EXPECT_EQ(chooser.GetCurrentMaterialLineEdit(), iso);
    EXPECT_EQ(iso[3]->Value(), "0.3");

    // Fold, choose, unfold: the chosen model's rows show.
    chooser.on_pushButton_clicked();
    EXPECT_FALSE(chooser.isExpanded());
    EXPECT_EQ(chooser.form()->pushButton->text(), "+");
    const int folded = chooser.height();
    EXPECT_LT(folded, bottom + 34);
    chooser.setCurrentMaterial(1);
    // While folded, a new choice must not change the height. The size for the chosen model is
    // worked out on unfolding, here bottom alone, since Rigid has no rows.
    EXPECT_EQ(chooser.height(), folded);
    chooser.on_pushButton_clicked();
    EXPECT_TRUE(chooser.isExpanded());
    EXPECT_EQ(chooser.height(), bottom);

    // Store and restore reach the rows of every model.
    chooser.StoreValue();
    for (int i = 0; i < 4; ++i)
        Type(iso[i], "x");
    chooser.ReStoreValue();
    EXPECT_EQ(iso[3]->Value(), "0.3");

    // SetValue selects without switching rows; a typed unknown name is refused.
    chooser.SetValue("IsoElastic");
    // The box now names IsoElastic while the current row count is still the 0 of Rigid. A caller
    // that wants the rows to follow has to use setCurrentMaterial().
    EXPECT_EQ(chooser.Value(), "IsoElastic");
    EXPECT_EQ(chooser.GetCurrentNum(), 0);
    // The comparison is case-sensitive. A name that does not match leaves the box with no choice,
    // index -1, and not with the previous one.
    chooser.SetValue("isoelastic");
    EXPECT_EQ(chooser.form()->comboBox->currentIndex(), -1);
    chooser.setCurrentMaterial(0);
    // The box is editable, so any text can be typed. The check comes when the editing finishes and
    // puts the last valid model back.
    chooser.form()->comboBox->setEditText("Unknown");
    emit chooser.form()->comboBox->lineEdit()->editingFinished();
    EXPECT_EQ(chooser.Value(), "IsoElastic");
    chooser.setCurrentMaterial(7); // not a model: nothing happens
    EXPECT_EQ(chooser.Value(), "IsoElastic");
}

TEST(MaterialChooser, ReferenceFoldsEmptyAndKeepsItsText)
{
    pqMaterialReference reference;
    QSignalSpy toggled(&reference, &pqMaterialReference::modelToggled);
    EXPECT_TRUE(reference.isExpanded());
    EXPECT_EQ(reference.form()->pushButton->text(), "-");
    // The open height is noted first, to show that unfolding returns to it exactly.
    const int open = reference.height();
    // Unlike a model chooser, the reference may be folded while it is empty.
    reference.on_pushButton_clicked();
    EXPECT_FALSE(reference.isExpanded());
    EXPECT_LT(reference.height(), open);
    // Text set while folded must still be there after unfolding.
    reference.form()->textBrowser->setText("Handbook");
    reference.on_pushButton_clicked();
    EXPECT_EQ(reference.height(), open);
    EXPECT_EQ(reference.form()->textBrowser->text(), "Handbook");
    EXPECT_EQ(toggled.count(), 2);
    reference.StoreValue();
    // Clearing between storing and restoring proves that the text comes from the stored copy.
    reference.Clear();
    reference.ReStoreValue();
    EXPECT_EQ(reference.form()->textBrowser->text(), "Handbook");

    pqNewBuildApplay bar;
    EXPECT_EQ(bar.form()->pushButton->text(), "Apply");
    EXPECT_EQ(bar.form()->pushButton_3->text(), "Reset");
    // The bar's pushButton_2 is the one that cancels in the dialogs, and it is the default button.
    EXPECT_TRUE(bar.form()->pushButton_2->isDefault());
}

// ------------------------------------------------------- the dialogs
namespace {
// An input dialog on the delivered definition with an empty set to apply into. It plays the part
// of the manager, including the calls needed before the first and each later opening.
struct NewDialog
{
    NewBuildXML def;
    XML set;
    // The dialog is given the addresses of def and set. It is deleted in the destructor's body,
    // which runs before the two members are destroyed.
    pqNewMaterialDialog* dialog = new pqNewMaterialDialog;
    NewDialog()
    {
        // EXPECT is used because an ASSERT cannot return from a constructor.
        EXPECT_TRUE(def.readFile(DELIVERED_DEFINITION));
        dialog->SetXML(&set, nullptr);
        // False means that the rows have just been built from the definition. Their defaults must
        // then be stored at once, since reopen() restores from that copy.
        EXPECT_FALSE(dialog->setInputData(&def));
        dialog->StoreValue();
    }
    ~NewDialog() { delete dialog; }
    // The manager's way of opening it again.
    void reopen()
    {
        // True means the rows exist already, so the stored defaults are put back. After a new
        // build there is nothing to restore yet and the fresh defaults are stored instead.
        if (dialog->setInputData(&def))
            dialog->ReStoreValue();
        else
            dialog->StoreValue();
        // Restoring values leaves the pictures alone, so ticks from the last use would stay
        // without this call.
        dialog->SetImageFalse();
    }
    void choose(pqMaterialComboBox* c, const QString& model)
    {
        // The model is switched first, because FillCurrent() reaches only the rows of the model
        // that is current at that moment.
        c->setCurrentMaterial(ModelIndex(c, model));
        FillCurrent(c);
    }
};
} // namespace

TEST(MaterialDialogs, InputDialogBuildsFromTheDefinitionAndApplies)
{
    pqUserPromptRecorder prompts;
    NewDialog d;
    pqNewMaterialDialog* dlg = d.dialog;
    EXPECT_EQ(dlg->scrollArea()->windowTitle(), "Material Data Input");
    EXPECT_EQ(dlg->scrollArea()->size(), QSize(450, 600));
    // The dialog is the content of a scroll area, which carries the title, the size and the
    // visibility. The tests therefore ask the scroll area whether the dialog is open.
    EXPECT_EQ(dlg->scrollArea()->widget(), dlg);
    EXPECT_EQ(dlg->densityRow()->Name(), "Density");
    EXPECT_EQ(dlg->densityRow()->Unit(), "g/cm^3");
    EXPECT_EQ(dlg->GetTermCombox("EOS"), dlg->eosChooser());
    // Density is a plain row and not a chooser, so the lookup by term name gives null.
    EXPECT_FALSE(dlg->GetTermCombox("Density"));
    EXPECT_EQ(dlg->eosChooser()->form()->label->text(), "EOS");
    EXPECT_EQ(dlg->strengthChooser()->getMaterialList()->getList().size(), 9);
    // Rows carry the definition's keyword, default, unit, exponents and bounds.
    pqMaterialLineEdit* pwc = RowOf(dlg->strengthChooser(), "JohnsonCook", "PlasticWorkCoefficient");
    ASSERT_TRUE(pwc);
    EXPECT_EQ(pwc->Value(), "0.9");
    EXPECT_EQ(pwc->GetMaxMin(), QStringList({"1", "0"}));
    // The exponents of mass, length and time: 1, -1, -2 is a stress. The density checked further
    // down has 1, -3, 0.
    EXPECT_EQ(RowOf(dlg->strengthChooser(), "JohnsonCook", "Young")->GetMLT(), QStringList({"1", "-1", "-2"}));
    // The height follows the parts.
    const int before = dlg->height();
    // Folding the reference must shrink the whole dialog, and unfolding must bring back the exact
    // height, with no drift from repeated changes.
    dlg->reference()->on_pushButton_clicked();
    EXPECT_LT(dlg->height(), before);
    dlg->reference()->on_pushButton_clicked();
    EXPECT_EQ(dlg->height(), before);

    // Incomplete: the message, nothing stored.
    d.choose(dlg->strengthChooser(), "IsoElastic");
    // One emptied row of the chosen model is enough to make the record incomplete.
    Type(dlg->strengthChooser()->GetCurrentMaterialLineEdit()[0], "");
    QSignalSpy finished(dlg, &pqNewMaterialDialog::finished);
    Press(dlg->buttonBar()->form()->pushButton);
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].kind, pqPromptRequest::ErrorMessage);
    EXPECT_EQ(prompts.requests[0].title, "Error !");
    EXPECT_EQ(prompts.requests[0].text, "Some parameters have not been specified !");
    // Out of range: refused too.
    FillCurrent(dlg->strengthChooser());
    // Set without FocusOut(), so the row has not tested the value yet. Apply has to test the
    // ranges on its own.
    Type(RowOf(dlg->strengthChooser(), "IsoElastic", "Poisson"), "0.7");
    Press(dlg->buttonBar()->form()->pushButton);
    ASSERT_EQ(prompts.requests.size(), 2u);
    EXPECT_EQ(prompts.requests[1].text, "Some parameters are out of range !");
    EXPECT_EQ(d.set.count(), 0);
    EXPECT_EQ(finished.count(), 0);

    // Another model chosen afterwards: only its rows are stored; no parameters count as complete.
    Type(RowOf(dlg->strengthChooser(), "IsoElastic", "Poisson"), "0.3");
    d.choose(dlg->strengthChooser(), "ElaPlastic");
    d.choose(dlg->eosChooser(), "None");
    d.choose(dlg->failureChooser(), "None");
    dlg->densityRow()->setValue("7.85");
    dlg->reference()->form()->textBrowser->setText("ref");
    // Without a name (or blanks alone) the input file could not name it: refused.
    for (const char* name : {"", "  "}) {
        // The other parts are valid by now, so the message can only be about the name.
        dlg->nameRow()->setValue(name);
        Press(dlg->buttonBar()->form()->pushButton);
        EXPECT_EQ(prompts.requests.back().text, "The material has no name !");
        EXPECT_EQ(d.set.count(), 0);
    }
    dlg->nameRow()->setValue("hard steel");
    Press(dlg->buttonBar()->form()->pushButton);
    ASSERT_EQ(d.set.count(), 1);
    EXPECT_EQ(finished.count(), 1);
    const CMaterialPtr m = d.set.GetMaterialFromIndex(0);
    EXPECT_EQ(m->Name, "hard steel");
    // The number is the size of the set before the material is added, here 0.
    EXPECT_EQ(m->Number, "0");
    EXPECT_EQ(QStringList({m->StrengthKeyword, m->EOSKeyword, m->FailureKeyword}),
              QStringList({"ElaPlastic", "None", "None"}));
    EXPECT_EQ(QStringList({m->DensityValue, m->DensityUnit, m->DensityM, m->DensityL, m->DensityT, m->DensityUTM}),
              QStringList({"7.85", "g/cm^3", "1", "-3", "0", "3"}));
    // The first term names the model itself and the parameters follow, so ElaPlastic with eight
    // parameters gives nine terms and Young is at index 1.
    ASSERT_EQ(m->StrengthTerms.size(), 9);
    EXPECT_EQ(m->StrengthTerms[0]->keyword, "ElaPlastic");
    EXPECT_EQ(m->StrengthTerms[1]->keyword, "Young");
    EXPECT_EQ(m->StrengthTerms[1]->UTM, "6");
    EXPECT_EQ(m->StrengthTerms[8]->min, "0");
    // A model without parameters still leaves its own term, which is why "None" has one entry and
    // not zero.
    EXPECT_EQ(m->EOSTerms.size(), 1);
    EXPECT_EQ(m->Reference, "ref");

    // A second apply under a name the set has asks first: No keeps the
    // set's material and the dialog open; Yes replaces it, at the end.
    d.reopen();
    dlg->nameRow()->setValue("steel");
    // reopen() has put the defaults back, so the rows have to be filled again before Apply accepts
    // them. "steel" is a new name and is stored without a question.
    FillCurrent(dlg->strengthChooser());
    Press(dlg->buttonBar()->form()->pushButton);
    EXPECT_EQ(d.set.materialList(), QStringList({"hard steel", "steel"}));
    d.reopen();
    // 0.25 differs from the 0.2 of the stored material, so the value found at the end tells which
    // of the two the set holds.
    FillCurrent(dlg->strengthChooser(), "0.25");
    dlg->nameRow()->setValue("hard steel");
    // Cleared so that the two questions below are numbers 0 and 1.
    prompts.requests.clear();
    // No comes first: the dialog keeps what was typed, so the second press can repeat the same
    // Apply with Yes.
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
        prompts.answerButton(answer);
        Press(dlg->buttonBar()->form()->pushButton);
    }
    ASSERT_EQ(prompts.requests.size(), 2u);
    EXPECT_EQ(prompts.requests[0].kind, pqPromptRequest::Question);
    EXPECT_EQ(prompts.requests[0].title, "Material Data Input");
    EXPECT_EQ(prompts.requests[0].text, "The job has a material 'hard steel' of its own already.");
    EXPECT_EQ(prompts.requests[0].informative,
              "Replace it with the new 'hard steel' ? No keeps the job's material as it is.");
    EXPECT_EQ(prompts.requests[0].defaultButton, QMessageBox::No);
    // One for the first "hard steel", one for "steel" and one for the Yes.
    EXPECT_EQ(finished.count(), 3); // not on No
    // The old "hard steel" stood first. Replacing takes it out and appends the new one, so the
    // order turns round.
    EXPECT_EQ(d.set.materialList(), QStringList({"steel", "hard steel"}));
    EXPECT_EQ(d.set.GetMaterial("hard steel")->StrengthTerms[1]->value, "0.25");

    // Reopening: the defaults again, the choice and the folded state kept,
    // pictures not entered.
    d.reopen();
    EXPECT_EQ(dlg->strengthChooser()->Value(), "ElaPlastic");
    EXPECT_EQ(RowOf(dlg->strengthChooser(), "ElaPlastic", "Young")->Value(), "");
    EXPECT_EQ(RowOf(dlg->strengthChooser(), "ElaPlastic", "Young")->imagePath(), kMark);
    EXPECT_EQ(dlg->reference()->form()->textBrowser->text(), "");

    // Cancle hides and finishes; Reset does nothing.
    dlg->ScrollAreaShow();
    Press(dlg->buttonBar()->form()->pushButton_3);
    Press(dlg->buttonBar()->form()->pushButton_2);
    EXPECT_FALSE(dlg->scrollArea()->isVisible());
    EXPECT_EQ(d.set.count(), 2);
}

TEST(MaterialDialogs, ModifyShowsEditsResetsAndReviewsARecord)
{
    pqUserPromptRecorder prompts;
    NewDialog d;
    d.dialog->nameRow()->setValue("steel");
    d.dialog->densityRow()->setValue("7.85");
    d.choose(d.dialog->strengthChooser(), "JohnsonCook");
    d.choose(d.dialog->eosChooser(), "Gruneisen");
    d.choose(d.dialog->failureChooser(), "None");
    d.dialog->reference()->form()->textBrowser->setText("book");
    Press(d.dialog->buttonBar()->form()->pushButton);
    const CMaterialPtr steel = d.set.GetMaterial("steel");
    ASSERT_TRUE(steel);
    // Changed in the record itself, so that the dialog must read this value from the record and
    // cannot get it from the rows filled above.
    steel->StrengthTerms[1]->value = "200000";
    d.set.copyMaterial(steel);
    // The copy is fetched by the name that copyMaterial() gives it, the old name with "-new"
    // added.
    const CMaterialPtr other = d.set.GetMaterial("steel-new");

    pqModifyMaterialDialog dlg;
    EXPECT_EQ(dlg.scrollArea()->size(), QSize(450, 650));
    dlg.setModifyData(steel, &d.def);
    EXPECT_EQ(dlg.scrollArea()->windowTitle(), "steel");
    EXPECT_EQ(dlg.nameRow()->Value(), "steel");
    EXPECT_EQ(dlg.strengthChooser()->Value(), "JohnsonCook");
    EXPECT_EQ(dlg.eosChooser()->Value(), "Gruneisen");
    EXPECT_EQ(RowOf(dlg.strengthChooser(), "JohnsonCook", "Young")->Value(), "200000");
    // The record has values for its own model only; the rows of the other models keep what the
    // definition gives them.
    EXPECT_EQ(RowOf(dlg.strengthChooser(), "IsoElastic", "Young")->Value(), ""); // the definition's default
    EXPECT_EQ(dlg.reference()->form()->textBrowser->text(), "book");

    // Typed (name, density, a parameter, another model chosen), cancelled or
    // the window closed, reopened on the same record: the record as stored.
    for (const bool close : {false, true}) {
        // Both ways of leaving the dialog, the button and the window's close, must throw the typed
        // values away. The fields are changed in each round so that neither can pass on the work
        // of the other.
        Type(RowOf(dlg.strengthChooser(), "JohnsonCook", "Young"), "1");
        dlg.nameRow()->setValue("typed");
        dlg.densityRow()->setValue("1");
        dlg.eosChooser()->setCurrentMaterial(ModelIndex(dlg.eosChooser(), "None"));
        if (close)
            dlg.scrollArea()->close();
        else
            Press(dlg.buttonBar()->form()->pushButton_2);
        // Loading the same record again must fill the fields afresh, although neither the record
        // nor the definition has changed.
        dlg.setModifyData(steel, &d.def);
        EXPECT_EQ(RowOf(dlg.strengthChooser(), "JohnsonCook", "Young")->Value(), "200000");
        EXPECT_EQ(dlg.nameRow()->Value(), "steel");
        EXPECT_EQ(dlg.densityRow()->Value(), "7.85");
        EXPECT_EQ(dlg.eosChooser()->Value(), "Gruneisen");
        // Typing touches the rows alone; the record is written by Apply and not before.
        EXPECT_EQ(steel->StrengthTerms[1]->value, "200000");
    }

    // Reset puts back name, density and the stored values, not the reference.
    dlg.nameRow()->setValue("x");
    dlg.densityRow()->setValue("1");
    Type(RowOf(dlg.strengthChooser(), "JohnsonCook", "Young"), "5");
    dlg.reference()->form()->textBrowser->setText("changed");
    Press(dlg.buttonBar()->form()->pushButton_3);
    EXPECT_EQ(dlg.nameRow()->Value(), "steel");
    EXPECT_EQ(dlg.densityRow()->Value(), "7.85");
    EXPECT_EQ(RowOf(dlg.strengthChooser(), "JohnsonCook", "Young")->Value(), "200000");
    // The reference is outside Reset, so this text survives and is stored by the Apply below.
    EXPECT_EQ(dlg.reference()->form()->textBrowser->text(), "changed");

    // Apply writes back into the same record, another model included.
    dlg.eosChooser()->setCurrentMaterial(ModelIndex(dlg.eosChooser(), "None"));
    dlg.nameRow()->setValue("hard steel");
    QSignalSpy finished(&dlg, &pqModifyMaterialDialog::finished);
    Press(dlg.buttonBar()->form()->pushButton);
    EXPECT_EQ(finished.count(), 1);
    // The same object is found under the new name. Apply edits the record in place, so pointers
    // held elsewhere see the new values.
    EXPECT_EQ(d.set.GetMaterial("hard steel"), steel);
    EXPECT_EQ(steel->ListName, "hard steel");
    // The term list is replaced as a whole: the Gruneisen parameters are gone and the term of
    // "None" is left.
    EXPECT_EQ(steel->EOSTerms.size(), 1);
    EXPECT_EQ(steel->EOSKeyword, "None");
    EXPECT_EQ(steel->Reference, "changed");
    EXPECT_EQ(dlg.scrollArea()->windowTitle(), "hard steel");
    // The copy kept its own lists.
    EXPECT_EQ(other->EOSTerms.first()->keyword, "Gruneisen");

    // A library record's model term loses its value and unit on Apply.
    other->StrengthTerms[0]->value = "v";
    dlg.setModifyData(other, &d.def);
    Press(dlg.buttonBar()->form()->pushButton);
    EXPECT_TRUE(other->StrengthTerms[0]->value.isEmpty());

    // Review: everything disabled but Cancle.
    dlg.setViewOnly(true);
    EXPECT_FALSE(dlg.nameRow()->isEnabled());
    EXPECT_FALSE(dlg.strengthChooser()->isEnabled());
    EXPECT_FALSE(dlg.reference()->isEnabled());
    EXPECT_FALSE(dlg.buttonBar()->form()->pushButton->isEnabled());
    EXPECT_FALSE(dlg.buttonBar()->form()->pushButton_3->isEnabled());
    EXPECT_TRUE(dlg.buttonBar()->form()->pushButton_2->isEnabled());
    // Covers the whole test: neither the first Apply nor the later edits, resets and reviews may
    // raise a message.
    EXPECT_TRUE(prompts.requests.empty());
}

TEST(MaterialDialogs, ModifyFollowsAChangedDefinitionAndUnknownModels)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/def.def";
    // Writes a small definition in which only the strength models vary; the other two parts list
    // "None" alone. The file object closes at the end of the lambda, so the data is on disk before
    // readFile() is called.
    const auto write = [&path](const QByteArray& strength) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<D><StrengthModel>" + strength + "</StrengthModel><EquationOfState><Data keyword=\"None\"/>"
                "</EquationOfState><FailureModel><Data keyword=\"None\"/></FailureModel></D>");
    };
    write("<Data keyword=\"IsoElastic\"><Parameter keyword=\"Young\"/></Data>");
    NewBuildXML def;
    ASSERT_TRUE(def.readFile(path));
    auto record = CMaterialPtr::create();
    record->Name = record->ListName = "m";
    // Builds one entry of a term list. In a list the first entry names the model and has no value,
    // and the parameters follow it.
    auto term = [](const QString& k, const QString& v) {
        auto r = tagSTRUCTPtr::create();
        r->keyword = k;
        r->value = v;
        return r;
    };
    record->StrengthTerms << term("IsoElastic", "") << term("Young", "3") << term("Poisson", "0.2");
    record->EOSTerms << term("None", "");
    // The record now has two reasons against editing: the parameter Poisson without a row, and the
    // failure model "Gone", which the definition does not list.
    record->FailureTerms << term("Gone", "") << term("x", "1");

    pqModifyMaterialDialog dlg;
    // A model the definition does not list, or a parameter it has no row
    // for: the record is shown as itself, read-only; Apply and Reset change
    // nothing.
    EXPECT_EQ(pqModifyMaterialDialog::notEditable(*record, &def),
              "The material 'm' holds the parameter 'Poisson' of its strength model 'IsoElastic', which the "
              "material editor has no row for: Apply would drop it.");
    dlg.setModifyData(record, &def);
    EXPECT_EQ(dlg.strengthChooser()->getMaterialList()->getList(), QStringList({"IsoElastic"}));
    // Two rows, although the definition has a row for Young alone: the chooser was built from the
    // record's own terms.
    EXPECT_EQ(dlg.strengthChooser()->GetCurrentNum(), 2);
    record->StrengthTerms.removeLast();
    EXPECT_EQ(pqModifyMaterialDialog::notEditable(*record, &def),
              "The material 'm' has the failure model 'Gone', which the material editor does not list: Apply "
              "would turn it into another model.");
    dlg.setModifyData(record, &def);
    // Turning the review off must not unlock a record that the editor cannot represent.
    dlg.setViewOnly(false);
    EXPECT_EQ(dlg.failureChooser()->getMaterialList()->getList(), QStringList({"Gone"}));
    EXPECT_EQ(dlg.failureChooser()->GetCurrentMaterialLineEdit()[0]->Value(), "1");
    EXPECT_FALSE(dlg.failureChooser()->isEnabled());
    EXPECT_FALSE(dlg.buttonBar()->form()->pushButton->isEnabled());
    // The signal is emitted although the button is disabled, so this tests that the slots
    // themselves refuse to change the record.
    Press(dlg.buttonBar()->form()->pushButton);
    Press(dlg.buttonBar()->form()->pushButton_3);
    EXPECT_EQ(record->FailureTerms.first()->keyword, "Gone");
    EXPECT_EQ(record->FailureTerms.size(), 2);
    // A single term with an empty keyword means that no model was stored. Nothing can be lost, so
    // such a record may be edited.
    record->FailureTerms = {term("", "")}; // no model: shown as "None"
    EXPECT_EQ(pqModifyMaterialDialog::notEditable(*record, &def), "");
    dlg.setModifyData(record, &def);
    dlg.setViewOnly(false);
    EXPECT_TRUE(dlg.buttonBar()->form()->pushButton->isEnabled());
    EXPECT_EQ(dlg.failureChooser()->Value(), "None");
    EXPECT_EQ(RowOf(dlg.strengthChooser(), "IsoElastic", "Young")->Value(), "3");
    // Put back for the next step, where the definition has a row for Poisson and the same terms
    // become editable.
    record->StrengthTerms << term("Poisson", "0.2");

    // The definition gains a parameter and a model: the choosers are rebuilt.
    write("<Data keyword=\"Rigid\"/><Data keyword=\"IsoElastic\"><Parameter keyword=\"Young\"/>"
          "<Parameter keyword=\"Poisson\"/></Data>");
    // The same definition object is read again, so the dialog cannot tell the change from its
    // address and has to notice the new content.
    ASSERT_TRUE(def.readFile(path));
    auto second = CMaterialPtr::create(*record);
    dlg.setModifyData(second, &def);
    // The order is that of the definition file. Rigid now stands first, so an index remembered
    // from the earlier list would point to the wrong model.
    EXPECT_EQ(dlg.strengthChooser()->getMaterialList()->getList(), QStringList({"Rigid", "IsoElastic"}));
    EXPECT_EQ(dlg.strengthChooser()->GetCurrentNum(), 2);
    EXPECT_EQ(RowOf(dlg.strengthChooser(), "IsoElastic", "Poisson")->Value(), "0.2");

    // Without a definition: one model per chooser, rows in stored order.
    record->FailureTerms = {term("Gone", ""), term("x", "1")};
    // With no definition to ask, the record itself supplies both the model name and the rows.
    dlg.setMaterialData(record);
    EXPECT_EQ(dlg.strengthChooser()->getMaterialList()->getList(), QStringList({"IsoElastic"}));
    // The list has two terms, but the first names the model, so one row remains.
    EXPECT_EQ(dlg.failureChooser()->GetCurrentNum(), 1);
    EXPECT_EQ(dlg.failureChooser()->GetCurrentMaterialLineEdit()[0]->Name(), "x");
}

// -------------------------------------------------------- the manager
namespace {
// A manager with an empty library and an empty job set. It is given the addresses of both, so they
// are declared before it and outlive it.
struct Manager
{
    XML library, current;
    MaterialDefinition manager;
    Manager() { manager.setXml(&library, &current); }
    void add(const QString& name)
    {
        // The material goes into the set directly, which the list does not see until updateData()
        // refills it.
        current.addMaterial(ElasticMaterial(name, "7.85", "2e5", "0.3"));
        manager.updateData();
    }
    void select(int row) { manager.listWidget()->setCurrentRow(row); }
};

// A file that cannot be opened reads as empty, so a comparison with text that is not empty fails
// for a missing file too.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

TEST(MaterialManager, CopyDeleteAndTheFileChecks)
{
    pqUserPromptRecorder prompts;
    Manager m;
    EXPECT_EQ(m.manager.windowTitle(), "Material Definition");
    // The buttons are looked up by these texts, so the spelling has to match exactly.
    for (const char* b : {"New", "Load", "Copy", "Save", "Modify", "Delete", "Review", "Library", "Ok", "Cancle"})
        EXPECT_TRUE(m.manager.button(b)) << b;
    m.add("steel");
    EXPECT_EQ(m.manager.listWidget()->item(0)->checkState(), Qt::Checked);

    // Buttons that need a current entry do nothing without one.
    Release(m.manager.button("Copy"));
    Release(m.manager.button("Delete"));
    EXPECT_EQ(m.current.count(), 1);
    m.select(0);
    Release(m.manager.button("Copy"));
    // Row 0 is chosen again so that both copies are made from "steel". The second copy gets the
    // same name as the first, as the set accepts a name twice.
    m.select(0);
    Release(m.manager.button("Copy"));
    EXPECT_EQ(m.current.materialList(), QStringList({"steel", "steel-new", "steel-new"}));

    // Delete asks; No keeps the material.
    m.select(0);
    prompts.answerButton(QMessageBox::No);
    Release(m.manager.button("Delete"));
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].title, "Warning");
    EXPECT_EQ(prompts.requests[0].text, "Material steel will be deleted !");
    EXPECT_EQ(prompts.requests[0].informative, "Are you sure to continue ?");
    EXPECT_EQ(prompts.requests[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(m.current.count(), 3);
    // Row 1 is one of the two "steel-new" entries, and both disappear: deletion goes by name, not
    // by row, so the set shrinks from three to one.
    m.select(1);
    prompts.answerButton(QMessageBox::Yes);
    Release(m.manager.button("Delete"));
    EXPECT_EQ(m.current.materialList(), QStringList({"steel"}));
    EXPECT_EQ(m.manager.listWidget()->count(), 1);

    // A missing library for Load and Library: the file check's message.
    QTemporaryDir dir;
    // The folder is new and empty, so the path names a file that does not exist.
    m.manager.setLibraryPath(dir.path() + "/material_library.mlb");
    prompts.requests.clear();
    Release(m.manager.button("Load"));
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].title, "Error !");
    EXPECT_EQ(prompts.requests[0].text, "Material Definition <b>'material_library.mlb'</b> does not exist in "
                                        "directory '" + dir.path() + "' !");
    EXPECT_FALSE(m.manager.loadDialog()->isVisible());
    // Library opens the chooser on the delivered library; cancelling keeps the path.
    const QString appLibrary = QCoreApplication::applicationDirPath() + "/material_library.mlb";
    // The build has to put the library beside the test program; without it the checks below would
    // fail for another reason.
    ASSERT_TRUE(QFileInfo::exists(appLibrary));
    // No path has been queued as an answer, so the recorder treats the file chooser as cancelled.
    Release(m.manager.button("Library"));
    ASSERT_EQ(prompts.requests.size(), 2u);
    EXPECT_EQ(prompts.requests[1].kind, pqPromptRequest::OpenFile);
    EXPECT_EQ(prompts.requests[1].directory, appLibrary);
    EXPECT_EQ(m.manager.libraryPath(), dir.path() + "/material_library.mlb");

    // Review opens the record read-only; the definition is the program folder's.
    m.manager.show();
    m.select(0);
    Release(m.manager.button("Review"));
    EXPECT_FALSE(m.manager.isVisible());
    // The dialog holds the record of the set itself and not a copy of it.
    EXPECT_EQ(m.manager.modifyDialog()->record(), m.current.GetMaterial("steel"));
    EXPECT_FALSE(m.manager.modifyDialog()->nameRow()->isEnabled());
    Press(m.manager.modifyDialog()->buttonBar()->form()->pushButton_2);
    EXPECT_TRUE(m.manager.isVisible());
    // The same dialog serves Review and Modify, so opening it for Modify has to undo the read-only
    // state the review left behind.
    Release(m.manager.button("Modify"));
    EXPECT_TRUE(m.manager.modifyDialog()->nameRow()->isEnabled());
    Press(m.manager.modifyDialog()->buttonBar()->form()->pushButton_2);

    // New opens the input dialog and hides the manager until it finishes.
    Release(m.manager.button("New"));
    EXPECT_FALSE(m.manager.isVisible());
    EXPECT_TRUE(m.manager.newDialog()->scrollArea()->isVisible());
    Press(m.manager.newDialog()->buttonBar()->form()->pushButton_2);
    EXPECT_TRUE(m.manager.isVisible());
    m.manager.hide();
    // Still the two from Load and Library: Review, Modify and New, each cancelled, asked nothing.
    EXPECT_EQ(prompts.requests.size(), 2u);

    // Unchecking an entry unchecks the record.
    m.manager.listWidget()->item(0)->setCheckState(Qt::Unchecked);
    QEvent any(QEvent::MouseButtonRelease);
    m.manager.eventFilter(m.manager.listWidget(), &any);
    EXPECT_EQ(m.current.GetMaterial("steel")->CheckState, 0);
}

TEST(MaterialManager, LoadFromTheLibraryAndSaveToLibraries)
{
    pqUserPromptRecorder prompts;
    Manager m;
    QTemporaryDir dir;
    XML lib;
    // 7.9 against the 7.85 of the job's own steel, so the density tells later which of the two is
    // in the job.
    lib.addMaterial(ElasticMaterial("steel", "7.9", "2e5", "0.3"));
    lib.addMaterial(ElasticMaterial("lead", "11.3", "1.6e4", "0.44"));
    const QString library = dir.path() + "/material_library.mlb";
    ASSERT_TRUE(lib.writeLibrary(library));
    m.add("steel");
    m.add("tin");

    // Load: the library tree, then a library material of a name the job has
    // asks first; No keeps the job's, Yes puts a copy of the library's in its place.
    const CMaterialPtr own = m.current.GetMaterial("steel");
    m.manager.setLibraryPath(library);
    Release(m.manager.button("Load"));
    CMylistMaterial* load = m.manager.loadDialog();
    EXPECT_TRUE(load->isVisible());
    EXPECT_EQ(load->windowTitle(), "Load Material Model");
    ASSERT_EQ(load->model()->rowCount(), 2);
    EXPECT_EQ(load->model()->headerData(2, Qt::Horizontal).toString(), "Equation of State");
    EXPECT_EQ(load->model()->item(0, 1)->text(), "IsoElastic");
    EXPECT_EQ(load->model()->item(0, 0)->background().color(), QColor(255, 255, 255));
    // The row is looked up, so the test does not depend on how the tree is sorted.
    const int steelRow = load->model()->item(0, 0)->text() == "steel" ? 0 : 1;
    load->tree()->selectionModel()->select(load->model()->index(steelRow, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    load->loadButton()->setEnabled(true);
    prompts.answerButton(QMessageBox::No);
    Press(load->loadButton());
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].kind, pqPromptRequest::Question);
    EXPECT_EQ(prompts.requests[0].title, "Load Material Model");
    EXPECT_EQ(prompts.requests[0].text, "The job has a material 'steel' of its own already.");
    EXPECT_EQ(prompts.requests[0].informative, "Replace it with the library's 'steel' ? No keeps the job's material "
                                               "as it is.");
    EXPECT_EQ(prompts.requests[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(m.current.materialList(), QStringList({"steel", "tin"}));
    EXPECT_EQ(m.current.GetMaterial("steel"), own);
    prompts.requests.clear();
    // Selected again for the second attempt, so that Yes is given for the same library material.
    load->tree()->selectionModel()->select(load->model()->index(steelRow, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    prompts.answerButton(QMessageBox::Yes);
    Press(load->loadButton());
    prompts.requests.clear();
    EXPECT_FALSE(load->isVisible());
    // The job's steel stood before tin. It is taken out and the copy is appended, so the order
    // changes.
    EXPECT_EQ(m.current.materialList(), QStringList({"tin", "steel"}));
    // A copy with rows of its own: editing it leaves the library alone.
    const CMaterialPtr loaded = m.current.GetMaterial("steel");
    ASSERT_TRUE(loaded);
    EXPECT_NE(loaded, m.library.GetMaterial("steel"));
    // The terms are separate objects too. A copy that shared them would carry an edit in the job
    // back into the library.
    EXPECT_NE(loaded->StrengthTerms[1], m.library.GetMaterial("steel")->StrengthTerms[1]);
    EXPECT_EQ(loaded->StrengthTerms[1]->value, m.library.GetMaterial("steel")->StrengthTerms[1]->value);
    EXPECT_EQ(m.current.GetMaterial("steel")->DensityValue, "7.9");
    EXPECT_EQ(m.current.GetMaterial("steel")->Number, "2"); // the job set's size before
    // A loaded material is greyed in the tree; the same cell was white before.
    EXPECT_EQ(load->model()->item(steelRow, 0)->background().color(), QColor(200, 200, 200));
    EXPECT_EQ(m.manager.listWidget()->count(), 2);

    // Save: "Current library" puts the selection first; the name may appear twice.
    Release(m.manager.button("Save"));
    CSaveMaterial* save = m.manager.saveDialog();
    EXPECT_EQ(save->windowTitle(), "Save Materials");
    EXPECT_TRUE(save->form()->CurrentlibraryRadio->isChecked());
    ASSERT_EQ(save->form()->listWidget->count(), 2);
    save->form()->listWidget->item(0)->setSelected(true); // tin
    save->form()->listWidget->item(1)->setSelected(true); // steel
    prompts.requests.clear();
    Press(save->form()->pushButtonApply);
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].kind, pqPromptRequest::Information);
    EXPECT_EQ(prompts.requests[0].title, "Message");
    EXPECT_EQ(prompts.requests[0].text, "Material Data Saved Successfully !");
    XML back;
    ASSERT_TRUE(back.readFile(library));
    // The two selected materials stand in front, followed by the library's own content, so steel
    // is there twice.
    EXPECT_EQ(back.materialList(), QStringList({"tin", "steel", "steel", "lead"}));

    // "New library": the name gets ".mlb", even when it has one.
    save->form()->NewlibraryRadio->setChecked(true);
    prompts.answerPath(dir.path() + "/x");
    Press(save->form()->pushButtonApply);
    prompts.answerPath(dir.path() + "/y.mlb");
    Press(save->form()->pushButtonApply);
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/x.mlb"));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/y.mlb.mlb"));
    ASSERT_TRUE(back.readFile(dir.path() + "/x.mlb"));
    EXPECT_EQ(back.materialList(), QStringList({"tin", "steel"}));
    // No path is queued for the next press, so the file chooser must be the only request, with no
    // success message after it.
    prompts.requests.clear();
    Press(save->form()->pushButtonApply); // cancelled: nothing
    EXPECT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].kind, pqPromptRequest::SaveFile);

    // "Existing library" merges into the chosen file.
    save->form()->ExistinLibraryRadio->setChecked(true);
    // With steel deselected only tin is added in front of the file's own tin and steel.
    save->form()->listWidget->item(1)->setSelected(false);
    prompts.answerPath(dir.path() + "/x.mlb");
    Press(save->form()->pushButtonApply);
    ASSERT_TRUE(back.readFile(dir.path() + "/x.mlb"));
    EXPECT_EQ(back.materialList(), QStringList({"tin", "tin", "steel"}));

    // A library that cannot be read, or is missing, is not overwritten.
    const QByteArray broken = "<xbel><Material name=\"a\">";
    QFile f(library);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(broken);
    // Closed before saving, so that the bytes are in the file when the manager tries to read it.
    f.close();
    save->form()->CurrentlibraryRadio->setChecked(true);
    prompts.requests.clear();
    Press(save->form()->pushButtonApply);
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].title, "Error !");
    EXPECT_EQ(prompts.requests[0].text, "The material library '" + library + "' cannot be read; nothing was saved.");
    // Compared byte for byte: a refused save must leave the file as it was, even though its
    // content is of no use as a library.
    EXPECT_EQ(ReadAll(library), broken);
    // A manager that has read no library yet saves into the one its path
    // field shows; when that file is missing, it says so by its name.
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing" : "there");
        const QString shown = dir.path() + (missing ? "/none.mlb" : "/x.mlb");
        // A new manager in each round, as one that had read a library would no longer depend on
        // the path field.
        Manager fresh;
        fresh.add("a");
        fresh.manager.setLibraryPath(shown);
        Release(fresh.manager.button("Save"));
        fresh.manager.saveDialog()->form()->listWidget->item(0)->setSelected(true);
        prompts.requests.clear();
        Press(fresh.manager.saveDialog()->form()->pushButtonApply);
        ASSERT_EQ(prompts.requests.size(), 1u);
        EXPECT_EQ(prompts.requests[0].text, missing ? "The material library '" + shown +
                                                          "' cannot be read; nothing was saved."
                                                    : QString("Material Data Saved Successfully !"));
        // A missing library must not be created by the failed save, and the existing one must
        // still be there.
        EXPECT_EQ(QFileInfo::exists(shown), !missing);
    }
    ASSERT_TRUE(back.readFile(dir.path() + "/x.mlb"));
    // "a" was put in front of the three materials x.mlb already had.
    EXPECT_EQ(back.materialList(), QStringList({"a", "tin", "tin", "steel"}));

    // A file that cannot be written: no success box.
    save->form()->NewlibraryRadio->setChecked(true);
    prompts.answerPath(dir.path() + "/no/such/folder/z");
    prompts.requests.clear();
    Press(save->form()->pushButtonApply);
    // The first request is the file chooser and the second the error, so no success message was
    // shown.
    ASSERT_EQ(prompts.requests.size(), 2u);
    EXPECT_EQ(prompts.requests[1].title, "Error !");
    EXPECT_EQ(prompts.requests[1].text, "Cannot write the file '" + dir.path() + "/no/such/folder/z.mlb' !");
}

namespace {
// The rows of pixels, top to bottom, of the arrow drawn in the header's
// first section: the number of dark pixels in each row that has any.
std::vector<int> ArrowRows(QTreeView* tree)
{
    // Renders the header into an image, so that the direction is read from what is drawn and not
    // from the sort indicator's setting.
    QHeaderView* header = tree->header();
    const QImage picture = header->grab().toImage();
    // The arrow sits at the section's right end, clear of its label.
    const int right = header->sectionViewportPosition(0) + header->sectionSize(0) - 2;
    std::vector<int> rows;
    // Counts the first unbroken run of rows with dark pixels and stops at the first light row
    // after it. An arrow pointing up gives growing counts, one pointing down shrinking ones; with
    // no arrow the result is empty.
    for (int y = 0; y < picture.height(); ++y) {
        int dark = 0;
        for (int x = right - 14; x < right; ++x)
            dark += picture.pixelColor(x, y).lightness() < 140;
        if (dark > 0)
            rows.push_back(dark);
        else if (!rows.empty())
            break;
    }
    return rows;
}

// Joins the first column in the model's row order, so one comparison checks both the names and
// their order.
std::string Names(QStandardItemModel* model)
{
    QStringList names;
    for (int r = 0; r < model->rowCount(); ++r)
        names << model->item(r, 0)->text();
    return names.join(' ').toStdString();
}
} // namespace

// The library's materials come sorted by name, A to Z, under an arrow that
// points up; a click on the header turns both round.
TEST(MaterialManager, TheLibraryListIsSortedAsItsArrowSays)
{
    pqUserPromptRecorder prompts;
    Manager m;
    QTemporaryDir dir;
    XML lib;
    // Added in an order that is sorted neither way, so the list cannot come out right by chance.
    for (const char* name : {"steel", "aluminium", "tungsten", "lead"})
        lib.addMaterial(ElasticMaterial(name, "7.9", "2e5", "0.3"));
    const QString library = dir.path() + "/material_library.mlb";
    ASSERT_TRUE(lib.writeLibrary(library));
    m.manager.setLibraryPath(library);
    Release(m.manager.button("Load"));
    CMylistMaterial* load = m.manager.loadDialog();
    ASSERT_TRUE(load && load->isVisible());
    // Lets the tree be laid out and painted before its header is measured and drawn into an image.
    QApplication::processEvents();
    EXPECT_EQ(Names(load->model()), "aluminium lead steel tungsten");
    std::vector<int> arrow = ArrowRows(load->tree());
    // Needs at least two rows: with one, front and back would be the same number and the
    // comparison would say nothing.
    ASSERT_GE(arrow.size(), 2u);
    EXPECT_LT(arrow.front(), arrow.back()) << "the arrow points down over rows A to Z";

    QHeaderView* header = load->tree()->header();
    // The point is 10 pixels into the first section at half its height, away from the section's
    // edge, where the mouse would resize it.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 10, header->height() / 2));
    QApplication::processEvents();
    EXPECT_EQ(Names(load->model()), "tungsten steel lead aluminium");
    arrow = ArrowRows(load->tree());
    ASSERT_GE(arrow.size(), 2u);
    EXPECT_GT(arrow.front(), arrow.back()) << "the arrow points up over rows Z to A";
}

TEST(MaterialManager, OkRefillsTheBodyAndKeepsItsChoice)
{
    pqUserPromptRecorder prompts;
    Document d;
    Controller* c = d.modal->getController();
    // Without a job there is no body to refill, and Ok must cope with that.
    c->MaterialDialog.ok(); // no job: only hides
    EXPECT_FALSE(c->MaterialDialog.isVisible());
    d.modal->createDefaultJob();
    pqBody* dataSet = d.job(0)->child(0);
    d.select(dataSet);
    d.modal->createComponent();
    pqBody* component = dataSet->child(0);
    d.select(component);
    c->GetCurrentXml()->addMaterial(ElasticMaterial("steel", "7.85", "2e5", "0.3"));
    c->GetCurrentXml()->addMaterial(ElasticMaterial("copper", "8.9", "1.2e5", "0.34"));
    // The body is created while its component is selected, and then selected itself, since Ok
    // refills the body that is current.
    d.modal->createBody("Block");
    d.select(component->child(0));
    auto* block = dynamic_cast<LathwerkBodyDialog*>(component->child(0)->getBodyDlg());
    ASSERT_TRUE(block);
    // Fills the box from the job's materials, which makes copper index 1.
    block->setMaterialList();
    block->materialBox()->setCurrentIndex(1); // copper
    // Added after the box was filled, so lead can appear in it only if Ok fills the box again.
    c->GetCurrentXml()->addMaterial(ElasticMaterial("lead", "11.3", "1.6e4", "0.44"));
    c->MaterialDialog.ok();
    QStringList listed;
    for (int i = 0; i < block->materialBox()->count(); ++i)
        listed << block->materialBox()->itemText(i);
    EXPECT_EQ(listed, QStringList({"steel", "copper", "lead"}));
    EXPECT_EQ(block->materialBox()->currentText(), "copper");
}

// --------------------------------------------------------- the review
TEST(MaterialReview, HtmlOfAMaterialSet)
{
    XML set;
    set.addMaterial(ElasticMaterial("steel", "7.85", "2e5", "0.3"));
    CMaterialPtr second = ElasticMaterial("lead", "11.3", "1.6e4", "0.44");
    // mid(1) leaves out the term naming the model, so lead gets Young and Poisson a second time
    // and has two table rows more than steel.
    second->StrengthTerms << ElasticMaterial("x", "1", "1", "1")->StrengthTerms.mid(1);
    set.addMaterial(second);
    // Changed after adding: the set hands out its own record, so the review sees the new keywords.
    set.GetMaterial("steel")->EOSTerms.first()->keyword = "None";
    set.GetMaterial("steel")->FailureTerms.first()->keyword = "None";

    auto review = vtkSmartPointer<pqReviewMaterials>::New();
    review->SetXML(&set);
    review->CreateReviewMaterialsHtml();
    ASSERT_EQ(review->size(), 2u);
    QString html;
    QTextStream out(&html);
    review->PrintReviewMaterials(out);
    out.flush();
    const QString cell = "<td>\n<a href =>%1</a>\n</td>\n";
    // Builds one table row as the review prints it, line breaks included, since the text below is
    // compared exactly.
    const auto row = [&cell](const QString& a, const QString& b) {
        return "<tr>\n" + cell.arg(a) + cell.arg(b) + "</tr>\n";
    };
    const QString steel = "<p>\n<a name =noneValue>Material Nam-steel</a>\n</p>\n"
                          "<table width=99% border=1 cellpadding=1 cellSpacing=1 >\n" +
                          row("EOS", "None") + row("Strength", "IsoElastic") + row("Young", "2e5") +
                          row("Poisson", "0.3") + row("Failure", "None") + "</table>\n";
    // Only the beginning is compared, because the table of the second material follows in the same
    // text.
    EXPECT_TRUE(html.startsWith(steel)) << html.toStdString();
    EXPECT_EQ(html.count("<a name =noneValue>"), 2);
    // Steel has five rows: EOS, Strength, Young, Poisson and Failure. Lead has the same five and
    // the repeated Young and Poisson, which makes seven.
    EXPECT_EQ(html.count("<tr>"), 5 + 7);
    review->CreateReviewMaterialsHtml(); // appends again
    EXPECT_EQ(review->size(), 4u);

    auto r = vtkSmartPointer<pqReviewMaterialTableRow>::New();
    r->AddHead(0, "a", "1");
    r->AddHead(1, "b", "2");
    // Position 5 lies beyond the end, so the cell is appended as the third and leaves no gap.
    // Position 1 is taken already, so the next call replaces "b" by "B" and the size stays 3.
    r->AddHead(5, "c", "3");
    r->AddHead(1, "B", "4");
    ASSERT_EQ(r->cells().size(), 3u);
    EXPECT_EQ(r->cells()[1]->head(), "B");
    EXPECT_EQ(r->cells()[2]->headValue(), "3");
}

// ------------------------------------------------- keyword-stream record
TEST(MaterialKeywordRecord, ReadsABlockAndStopsAtTheEndOfInput)
{
    QTemporaryDir dir;
    const auto read = [&dir](const QByteArray& text, pqMaterialPla1& m) {
        const QString path = dir.path() + "/m.txt";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        // Closed before the reader opens the same path, otherwise part of the text could still be
        // in the buffer.
        f.close();
        FFI in(path.toLocal8Bit().constData());
        in.Report = 0;
        m.GetMaterial(&in);
    };
    pqMaterialPla1 m;
    // The keywords may share a line or be spread over several. The inner braces belong to the
    // coefficients and do not end the record; the last brace does, so the "dens 1" behind it is
    // not read and the density stays 7.85.
    read("{ dens 7.85 youn 2e5\n pois 0.3 yield 300 eos poly { c0 1 c1 2 e0 3 }\n"
         "failure eps max_volume 2.5 const_sound_speed 1 comptemp 1\n title plain steel\n spec 477 }\n dens 1\n",
         m);
    EXPECT_EQ(m.density, 7.85);
    EXPECT_EQ(m.young, 2e5);
    EXPECT_EQ(m.poisson, 0.3);
    EXPECT_EQ(m.yield, 300);
    EXPECT_EQ(m.maxVolume, 2.5);
    // The keyword and the field have opposite senses: a constant sound speed of 1 clears the
    // variable one.
    EXPECT_FALSE(m.variableSoundSpeed);
    EXPECT_TRUE(m.computeTemperature);
    // The title takes the rest of its line, blanks included, and "spec" on the next line is a
    // keyword again.
    EXPECT_EQ(m.title.trimmed(), "plain steel");
    EXPECT_EQ(m.specificHeat, 477);
    ASSERT_TRUE(m.GetMaterial());

    // No "}" at all, and an unclosed coefficient block: both stop at the end.
    pqMaterialPla1 open, poly;
    // The opening brace is missing here as well, so the braces are optional and the end of the
    // file ends the record.
    read("dens 2.7\nyoun 7e4\n", open);
    EXPECT_EQ(open.young, 7e4);
    read("dens 1 eos poly { c0 1\n", poly);
    EXPECT_EQ(poly.density, 1);
    const pqMaterialPla1 copy(open);
    EXPECT_EQ(copy.young, 7e4);
    // Copying the record does not duplicate the object behind it: both return the same pointer.
    EXPECT_EQ(copy.GetMaterial(), open.GetMaterial());
}

// The rows of one group keep their value fields in one column, whatever the
// length of their keywords; no keyword is cut.
TEST(MaterialRow, FieldsOfAGroupStayInOneColumn)
{
    // The common parent makes the three rows one group. It is declared first so that the rows are
    // destroyed before it; the other way round it would delete them as its children.
    QWidget group;
    pqMaterialLineEdit a(&group), b(&group), c(&group);
    // The short keyword is set before the long one, so this row's field has to move afterwards,
    // when b gets its name.
    a.setName("E");
    b.setName("PlasticWorkCoefficient");
    c.setName("epmax");
    const int x = a.form()->lineEdit->x();
    EXPECT_GT(x, 140); // moved right for the long keyword
    for (pqMaterialLineEdit* row : {&b, &c}) {
        // c is named after b and has a short keyword, which must not pull the column back to the
        // left.
        EXPECT_EQ(row->form()->lineEdit->x(), x);
        EXPECT_EQ(row->form()->lineEdit->width(), a.form()->lineEdit->width());
    }
    const QFontMetrics metrics(b.form()->label->font());
    EXPECT_GE(b.form()->label->width(), metrics.horizontalAdvance("PlasticWorkCoefficient"));
    EXPECT_LE(b.form()->label->geometry().right(), b.form()->label_2->x());
}

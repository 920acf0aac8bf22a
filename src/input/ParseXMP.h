#pragma once
// The job input file reader: turns one ".xmp" file (XML, root "Orvantide")
// into plain public records that model building, bodies, solvers and the
// result writer read directly.

#include <QFile>
#include <QString>
#include <QXmlStreamAttributes>
#include <QXmlStreamReader>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <vector>

class CParseXMP
{
public:
    // One load curve of a boundary condition.
    struct LoadCurveProp
    {
        std::string Type;                      // "Constant", "Harmonic" or "Point"
        std::map<std::string, double> Parameter;  // EndTime, Magnitude, omega, theta
        std::vector<std::map<std::string, double>> CurvePoints;  // rows with "t" and "f"
    };

    // One BoundaryCondition element of a body.
    struct BoundaryConditionProp
    {
        std::string Type;
        int16_t Direction = 0;                 // read for Velocity, Force and InitialVel only
        bool IsBox = false;
        std::vector<int> Member;
        std::map<std::string, double> Box;     // xmin, xmax, ymin, ymax, zmin, zmax
        LoadCurveProp LoadCurve;
    };

    // One Body element.
    struct BodyProp
    {
        unsigned int ComponentId = 0;          // 1-based number of the enclosing Component
        std::string Name;
        std::string Type;
        std::string Material;
        std::string WorkPlane;
        std::string ElementType = "Particle0";
        int nbGaussPoint = 1;
        double AdaptiveSplit = 0;
        std::map<std::string, double> Geometry;
        std::map<std::string, double> InitialVelocity;
        std::map<std::string, double> PrescribedVelocity;
        std::map<std::string, double> PrescribedAcceleration;
        std::vector<std::map<std::string, double>> AccelerationCoefficient;
        std::map<std::string, std::map<std::string, double>> HarmExcit;
        std::vector<std::map<std::string, double>> Points;
        std::vector<std::map<std::string, double>> Elements;
        std::string PointFile;
        bool HasPrescribedVelocity = false;
        bool ConstrainRigidPosition = false;
        bool PlaneConstrian = false;
        bool ElementBody = false;
        double Density = 0;
        std::map<std::string, double> PlaneConstrianOrientation;
        bool Deactive = false;
        bool NoOutput = false;
        double CountFragDp = 0;
        std::vector<std::map<std::string, double>> LocalBoundaryCond;
        std::map<std::string, double> TransitionBox;
        std::string GridName;
        bool ForBoolBody = false;
        std::string BoolType;
        std::string BoolBodyA;
        std::string BoolBodyB;
        std::vector<BoundaryConditionProp> BoundaryConditions;
    };

    // One Material element.
    // The speed of light in m/s, the units of a job without a Header Unit.
    static constexpr double kLightSpeed = 2.998e8;

    struct MaterialProp
    {
        std::string name;
        double ReferenceDensity = 0;
        std::string StrengthModel;
        std::map<std::string, double> StrengthParameters;
        std::string EquationOfState;
        std::map<std::string, double> EOSParameters;
        std::vector<std::string> FailureModels;
        std::vector<std::map<std::string, double>> FailureParameters;
        std::map<std::string, double> RandomFailure;
        // The speed of light in the job's units (Header Unit), the bound of
        // every speed of the material.
        double LightSpeed = kLightSpeed;
    };

    // One Grid element.
    struct GridProp
    {
        double mass_cutoff = 2.220446049250313e-16;  // kept unless the input gives a value
        bool gimp = false;
        bool SetMaster = false;
        std::string CellType;
        std::map<std::string, std::map<std::string, double>> Cells;
        bool DynamicCellEnable = false;
        int32_t clear_steps = 10;
        std::string name;
    };

    // One Coefficient of the Friction element.
    struct FrictionCoefficient
    {
        double value = 0;
        std::string mat1;
        std::string mat2;
    };

    // One Item of the Detonation element.
    struct DetonationItem
    {
        std::string type;
        std::map<std::string, double> Parameters;
    };

    // The Solution element, with the defaults a file without one runs with.
    struct SolutionProp
    {
        std::string algorithm = "MUSL";
        std::string Integration = "expl";
        bool near_boundary_stop = false;
        double TimeStepFactor = 0.6;
        bool TimeStepConst = false;
        bool OverlapGrid = false;
        bool AdaptiveExplicit = false;
        double TimeStepSpecified = 0;
        double EndTime = 0;
        // The file read gave no EndTime element (a run of it is refused).
        bool EndTimeMissing = false;
        double newton_eps = 1e-4;
        double cg_eps = 1e-3;
        double h = 1e-5;
        bool Precondition = true;
        double beta = 0.25;
        double gamma = 0.5;
        double LimitVelocity = 0;
        uint16_t VolumeUpdateType = 0;
        double VolumeErode = 0;
        double VolumeMin = 0;
        double VolumeMax = 0;
        std::vector<std::string> WarnType;
        uint16_t WarnLevel = 0;
        double EnergyFraction = 0;
        std::map<std::string, double> Gravity;
        std::map<std::string, double> DynamicRelax;
        bool FixedMembraneVolume = false;
        bool MembraneResistsCompression = false;
        double FEMPValue = 0;
        bool NotConsiderVisForCp = false;
        bool UseMPMSolver = false;
        bool UseHybridSolver = false;
        bool UseFEMPSolver = false;
        bool UseFEMSolver = false;
        bool UseFDMSolver = false;
        bool UseImplicitSolver = false;
        bool HasStructuralBodies = false;
        bool HasParticleBodies = false;
        bool HasFEMBodies = false;
        // Solution attribute "RequestFDM": the finite-difference gas solver.
        bool RequestFDM = false;
        bool TimeStepByCp = false;
        uint16_t ContactAlgorithm = 0;
        bool BanerjeeWay = false;
        // OpenMPSetting: the thread count and the axis (0 x, 1 y, 2 z) along
        // which a parallel step would split the grid. Stored only; the step
        // runs serially.
        int32_t OpenMPThreads = 1;
        int32_t OpenMPDirection = 0;
    };

    // The FEMSetting child of Solution.
    struct FEMSetting
    {
        std::map<std::string, double> RigidWall;
        std::map<std::string, double> Hourglass;
        std::map<std::string, double> GlobalBoundaryCond;
        uint32_t CoupleFEM_MPM = 0;
        uint32_t FEMContact = 0;
    };

    // One TimeHistory request of the Output element.
    struct TimeHistoryProp
    {
        std::vector<std::string> var;
        std::vector<std::map<std::string, double>> Particles;
        std::vector<std::map<std::string, double>> Points;
        std::vector<unsigned int> Components;  // 1-based component numbers
    };

    // The Output element. print_time and time_interval are 0 when the
    // input does not give them: 0 means "not given".
    struct OutputProp
    {
        double print_time = 0;
        bool print_momentum = false;
        std::vector<TimeHistoryProp> TimeHistories;
        bool h5part = false;
        int32_t vtk_data = 0;
        bool tecplot = false;
        bool cellresult = false;
        bool memory = false;
        bool cell_occupy = false;
        double time_interval = 0;
        double StaFragTimeInterval = 0;
        int32_t OutGridData = 0;
        bool BoundaryForce = false;
        std::vector<std::string> var;
        double RestartTimeInterval = -1.0;
        std::map<std::string, double> GridLineResults;
        std::map<std::string, double> ProfileLineResults;
        std::map<std::string, double> FEMProfileResults;
        uint8_t StaFragSize = 5;
    };

    CParseXMP();
    explicit CParseXMP(std::string path);
    ~CParseXMP();
    CParseXMP(const CParseXMP&) = delete;
    CParseXMP& operator=(const CParseXMP&) = delete;

    // Names the input file; also takes this job's input folder from it.
    void setFile(std::string path);
    // Reads the file into the members and runs the cross-checks; true when
    // everything succeeded. Called once per parser.
    bool parse();

    std::string FileName;
    QXmlStreamReader Reader;
    std::string JobName;
    // The speed of light in the units of the Header Unit element.
    double LightSpeed = kLightSpeed;
    int ComponentNum = 0;
    std::vector<int> NormalVectorWeight;
    std::vector<std::string> ComponentName;
    std::vector<BodyProp> Bodies;
    std::vector<MaterialProp> Materials;
    std::map<std::string, int> MaterialIndex;
    std::map<std::string, int> GridIndex;
    std::vector<FrictionCoefficient> Frictions;
    std::vector<DetonationItem> Detonations;
    std::map<std::string, double> Contact;
    SolutionProp Solution;
    OutputProp Output;
    FEMSetting* FEMSet = nullptr;
    std::vector<GridProp> Grids;
    unsigned char MasterGrid = 0;
    std::map<int, std::string> ComponentGridName;
    std::map<std::string, std::map<std::string, double>> WorkPlanes;
    // This job's input folder: the input path up to and including its last
    // separator, "Null" when the path has none. Completes point-file names.
    std::string InputFolder = "Null";
    // Set when parse failed on a value: a number that is not finite or a
    // quantity that must be positive (its message is printed at once).
    bool ValueError = false;

protected:
    QString checkAttribute(QString element, QString attribute);
    void attribute2Map(QXmlStreamAttributes attributes, std::map<std::string, double>& map);
    void splitString(std::vector<std::string>& parts, QString text);

    bool getHeader();
    bool getComponent(unsigned int component);
    bool getBody(BodyProp& body);
    bool getPoints(std::vector<std::map<std::string, double>>& points,
                   std::vector<std::map<std::string, double>>& particles);
    bool getElements(std::vector<std::map<std::string, double>>& points,
                     std::vector<std::map<std::string, double>>& elements);
    bool getHarmExcit(std::map<std::string, std::map<std::string, double>>& harmExcit);
    bool getPrescribedAccelerationCoefficient(std::vector<std::map<std::string, double>>& rows);
    bool getBoundaryCondition(BoundaryConditionProp& condition);
    bool getLoadCurve(LoadCurveProp& curve);
    bool getSolution(SolutionProp& solution);
    bool getFEMSetting(FEMSetting* setting);
    bool getOutput(OutputProp& output);
    bool getGrid(GridProp& grid);
    bool getCell(std::map<std::string, std::map<std::string, double>>& cells);
    bool getFriction();
    bool getDetonation();
    bool getMaterial(MaterialProp& material);

private:
    // One known child of a section: its element name and what its opening
    // tag does (false fails the section).
    struct Child
    {
        const char* name;
        std::function<bool()> handle;
    };
    // What a section does with an opening tag that is not in its table.
    typedef std::function<bool(const QString& name)> OtherChild;

    // The reader loop every section shares: reads up to the section's own
    // closing tag (closing, or closing2 when given) and hands each opening
    // tag to its table entry or to other.
    bool readSection(const char* closing, std::initializer_list<Child> children,
                     const OtherChild& other, const char* closing2 = nullptr);
    // A child that merges its element's attributes into map.
    std::function<bool()> mergeInto(std::map<std::string, double>& map);
    // As mergeInto, for a result line: its normal must be 0, 1 or 2.
    std::function<bool()> profileLine(std::map<std::string, double>& map);
    // The Contact element's attributes, its switch and mode checked.
    std::function<bool()> contactSettings(std::map<std::string, double>& map);
    // Whether the map's value of key, when present, is one of codes; if
    // not, says so naming the list.
    bool codeInList(const std::map<std::string, double>& map, const char* key, std::initializer_list<double> codes,
                    const char* list);
    // Raises the error of a second child element that holds one value.
    void repeated(const std::string& parent, const char* child);
    // A child that may occur once in each parent element: handle for the
    // first, the error of repeated for a second.
    std::function<bool()> once(const std::string& parent, const char* child, std::function<bool()> handle);
    // A child that adds its element's attributes as a new row of rows.
    std::function<bool()> appendRow(std::vector<std::map<std::string, double>>& rows);
    // Prints "Can't find the <word> parameter <name>." and fails.
    OtherChild unknownChild(const char* word);
    // Raises a reader error unless one is already set (the first one counts).
    void raise(const QString& message);
    // Ends parse with false, printing a raised or XML error once.
    bool fail();
    // False, with the message, when the open input file holds a NUL byte.
    bool NoNulBytes();
    // An attribute's text as a number of the current element: a text that is
    // no number or not finite is a value error (and 0).
    double number(const QString& attribute, const QString& text);
    // As number, for an integer: a value that is not whole or lies outside the
    // int range is a value error (and 0).
    int integer(const QString& attribute, const QString& text);
    int integer(const QXmlStreamAttributes& attrs, const char* key);
    // As integer, for a value that must fit T.
    template <class T> T integerIn(const QXmlStreamAttributes& attrs, const char* key)
    {
        const int v = integer(attrs, key);
        if (v < static_cast<long long>(std::numeric_limits<T>::min()) ||
            v > static_cast<long long>(std::numeric_limits<T>::max())) {
            outOfRange(key,
                       "between " + std::to_string(static_cast<long long>(std::numeric_limits<T>::min())) + " and " +
                           std::to_string(static_cast<long long>(std::numeric_limits<T>::max())),
                       v);
            return T();
        }
        return static_cast<T>(v);
    }
    // A switch: 0 (false) or 1 (true); another text is a value error (false).
    bool switchValue(const QString& attribute, const QString& text);
    // Stores a present attribute's integer (switch) into field.
    template <class T> void optionalInteger(const QXmlStreamAttributes& attrs, const char* key, T& field)
    {
        if (attrs.hasAttribute(QLatin1String(key)))
            field = integerIn<T>(attrs, key);
    }
    template <class T> void optionalSwitch(const QXmlStreamAttributes& attrs, const char* key, T& field)
    {
        if (attrs.hasAttribute(QLatin1String(key)))
            field = switchValue(QLatin1String(key), attrs.value(QLatin1String(key)).toString());
    }
    // Value error: the current element's attribute must lie in range (a text
    // such as "at most 1").
    void outOfRange(const char* attribute, const std::string& range, double v);
    double number(const QXmlStreamAttributes& attrs, const char* key);
    // Stores a present attribute's number into field.
    void optionalNumber(const QXmlStreamAttributes& attrs, const char* key, double& field);
    // checkAttribute, then number.
    double requiredNumber(const QString& element, const QString& attribute);
    // False, with a value error, when v of the current element is not above 0.
    bool positive(const char* attribute, double v);
    // False, with a value error naming the element (as the message shows
    // it) and the attribute, when v is below 0.
    bool notNegative(const char* element, const char* attribute, double v);
    // False, with a value error naming the element, the name and the line,
    // when a name of a var list names no output variable.
    bool outputVariablesKnown(const char* element, const std::vector<std::string>& names);
    // False, with a value error naming the body, the attribute and the line,
    // when a length, radius or spacing of the body's Geometry is below 0:
    // the attributes the checker takes as positive.
    bool geometryLengths(const std::string& body, const std::map<std::string, double>& geometry);
    // Prints message, marks the value error and stops the reader.
    void valueError(const std::string& message);

    QFile File;
    // An EndTime element was read.
    bool EndTimeRead = false;
};

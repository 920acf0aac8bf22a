#pragma once
// The parsed input file. This header holds the plain property records of
// bodies, boundary conditions and load curves that the model core and the
// bodies read; the reader fills them from the XML input.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CParseXMP
{
public:
    // One LoadCurve element.
    struct LoadCurveProp
    {
        // "Constant", "Harmonic" or "Point".
        std::string Type;
        // "EndTime", "Magnitude", "omega", "theta".
        std::map<std::string, double> Parameter;
        // One attribute map per Point row ("t", "f").
        std::vector<std::map<std::string, double>> CurvePoints;
    };

    // One BoundaryCondition element.
    struct BoundaryConditionProp
    {
        std::string Type;
        std::int16_t Direction = 0;
        bool IsBox = false;
        std::vector<int> Member;
        // "xmin", "xmax", "ymin", "ymax", "zmin", "zmax".
        std::map<std::string, double> Box;
        LoadCurveProp LoadCurve;
    };

    // One Body element.
    struct BodyProp
    {
        unsigned int ComponentId = 0;
        std::string Name;
        std::string Type;
        std::string Material;
        std::string WorkPlane;
        std::string ElementType = "Particle0";
        int nbGaussPoint = 1;
        double AdaptiveSplit = 0.0;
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
        double Density = 0.0;
        std::map<std::string, double> PlaneConstrianOrientation;
        bool Deactive = false;
        bool NoOutput = false;
        double CountFragDp = 0.0;
        std::vector<std::map<std::string, double>> LocalBoundaryCond;
        std::map<std::string, double> TransitionBox;
        std::string GridName;
        bool ForBoolBody = false;
        std::string BoolType;
        std::string BoolBodyA;
        std::string BoolBodyB;
        std::vector<BoundaryConditionProp> BoundaryConditions;
    };
};

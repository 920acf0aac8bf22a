// The shipped specification and the solver's registries stay in step: every
// keyword of the body, strength, equation-of-state and failure factories is
// in its type list, every parameter of every model is declared for that
// model's type and nothing else is, and the result variables are the result
// writer's keywords.

#include "CheckerTestUtil.h"

#include "body/BodyFactory.h"
#include "material/EOSGeneric.h"
#include "material/FailGeneric.h"
#include "material/FailRandom.h"
#include "material/MatGeneric.h"
#include "mpm/WriteResult.h"

#include <functional>
#include <set>

namespace {

using Table = std::map<unsigned, CScrutel::ElementSpec>;

class SpecificationRegistry : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Checker = std::make_unique<CScrutel>(QString(ORVANTIDE_SOURCE_DIR "/apps/checker"), "unused.xmp");
        Checker->setStreams(Out, Err);
        ASSERT_TRUE(Checker->parseSpecification()) << Out.str() << Err.str();
    }

    // The element at the path of tag names from the root.
    const CScrutel::ElementSpec& Element(const std::vector<std::string>& path)
    {
        const Table& table = Checker->elementTable();
        unsigned index = 0;
        EXPECT_EQ(table.at(0).name, path.at(0));
        for (std::size_t i = 1; i < path.size(); ++i) {
            bool found = false;
            for (unsigned child : table.at(index).children)
                if (table.at(child).name == path[i]) {
                    index = child;
                    found = true;
                    break;
                }
            EXPECT_TRUE(found) << path[i];
            if (!found)
                return table.at(0);
        }
        return table.at(index);
    }

    static const CScrutel::AttributeSpec* Declaration(const CScrutel::ElementSpec& e, const std::string& name,
                                                      const std::string& type)
    {
        for (const CScrutel::AttributeSpec& a : e.attributes)
            if (a.name == name &&
                (a.typeKeys.empty() || std::find(a.typeKeys.begin(), a.typeKeys.end(), type) != a.typeKeys.end()))
                return &a;
        return nullptr;
    }

    // Checks one model family: the type list is the factory's keywords (and
    // the extra words), every parameter of each model is declared as a
    // number for its type, required exactly when it is one of the model's
    // required (keyword, parameter) pairs, and every typed declaration names
    // a parameter of each model it is declared for.
    void CheckFamily(const std::vector<std::string>& path, const std::vector<std::string>& keywords,
                     const std::set<std::string>& extra,
                     const std::function<std::set<std::string>(const std::string&)>& parameters,
                     const std::set<std::pair<std::string, std::string>>& required = {})
    {
        const CScrutel::ElementSpec& e = Element(path);
        SCOPED_TRACE(e.name);
        const CScrutel::AttributeSpec* type = Declaration(e, "type", "");
        ASSERT_NE(type, nullptr);
        EXPECT_TRUE(type->required);
        std::set<std::string> listed(type->allowedValues.begin(), type->allowedValues.end());
        std::set<std::string> expected(keywords.begin(), keywords.end());
        expected.insert(extra.begin(), extra.end());
        EXPECT_EQ(listed, expected);

        for (const std::string& keyword : keywords) {
            for (const std::string& name : parameters(keyword)) {
                SCOPED_TRACE(keyword + " " + name);
                const CScrutel::AttributeSpec* d = Declaration(e, name, keyword);
                ASSERT_NE(d, nullptr);
                EXPECT_EQ(d->contentType, CScrutel::NUMBER);
                EXPECT_EQ(d->required, required.count({keyword, name}) == 1);
            }
        }
        for (const CScrutel::AttributeSpec& d : e.attributes)
            for (const std::string& keyword : d.typeKeys) {
                SCOPED_TRACE(keyword + " " + d.name);
                ASSERT_TRUE(expected.count(keyword));
                EXPECT_TRUE(parameters(keyword).count(d.name));
            }
    }

    std::ostringstream Out, Err;
    std::unique_ptr<CScrutel> Checker;
};

template <class Model> std::set<std::string> Keys(const Model& model)
{
    std::set<std::string> keys;
    if (model)
        for (const auto& entry : model->ParameterMap)
            keys.insert(entry.first);
    return keys;
}

// The input keywords of a factory table (rows without one are left out).
template <class Kinds> std::vector<std::string> Keywords(const Kinds& kinds)
{
    std::vector<std::string> keywords;
    for (const auto& kind : kinds)
        if (kind.Keyword)
            keywords.push_back(kind.Keyword);
    return keywords;
}

} // namespace

TEST_F(SpecificationRegistry, StrengthModels)
{
    // The constants the solver refuses a model without: the checker asks for
    // them too.
    std::set<std::pair<std::string, std::string>> required = {
        {"JohnsonCook", "m"},        {"JohnsonCook_1D", "m"},      {"JohnsonCook", "SpecHeat"},
        {"JohnsonCook_1D", "melt"},  {"DFFoam", "vole"},
    };
    for (const char* model : {"JohnsonCook", "SimJohnsonCook", "SimJohnsonCook_1D", "JohnsonCook_1D",
                              "HolmquistJohnsonCook", "JH2"})
        required.insert({model, "epso"});
    for (const char* model : {"ElaPlastic", "IsoHarden", "ShellIsoHarden", "JohnsonCook", "SimJohnsonCook",
                              "LinHarElaPlastic_1D", "SimJohnsonCook_1D", "JohnsonCook_1D", "Gurson"})
        required.insert({model, "Yield0"});
    CheckFamily({"Orvantide", "Material", "StrengthModel"}, Keywords(MaterialKinds()), {},
                [](const std::string& k) { return Keys(CreateMaterialByKeyword(k)); }, required);
}

TEST_F(SpecificationRegistry, EquationsOfState)
{
    CheckFamily({"Orvantide", "Material", "EquationOfState"}, Keywords(EOSKinds()), {"none", "None"},
                [](const std::string& k) { return Keys(CreateEOSByKeyword(k)); });
}

TEST_F(SpecificationRegistry, FailureModels)
{
    CheckFamily({"Orvantide", "Material", "FailureModel"}, Keywords(FailKinds()), {"none", "None"},
                [](const std::string& k) { return Keys(CreateFailureByKeyword(k)); });
}

TEST_F(SpecificationRegistry, RandomFailureBodiesAndResultVariables)
{
    const CScrutel::ElementSpec& random = Element({"Orvantide", "Material", "RandomFailure"});
    CFailRandom failRandom;
    std::set<std::string> declared;
    for (const CScrutel::AttributeSpec& a : random.attributes)
        declared.insert(a.name);
    EXPECT_EQ(declared, Keys(&failRandom));

    std::size_t count = 0;
    const BodyKind* kinds = BodyKinds(count);
    std::set<std::string> bodies;
    for (std::size_t i = 0; i < count; ++i)
        bodies.insert(kinds[i].Keyword);
    const CScrutel::AttributeSpec* type = Declaration(Element({"Orvantide", "Component", "Body"}), "type", "");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(std::set<std::string>(type->allowedValues.begin(), type->allowedValues.end()), bodies);

    const std::vector<std::string> variables(std::begin(OutputVariableKeywords), std::end(OutputVariableKeywords));
    ASSERT_EQ(variables.size(), 37u);
    for (const std::vector<std::string>& path :
         {std::vector<std::string>{"Orvantide", "Output", "PostProcessing"},
          std::vector<std::string>{"Orvantide", "Output", "TimeHistory"}}) {
        SCOPED_TRACE(path.back());
        const CScrutel::AttributeSpec* var = Declaration(Element(path), "var", "");
        ASSERT_NE(var, nullptr);
        EXPECT_TRUE(var->multiple);
        EXPECT_EQ(var->allowedValues, variables);
    }
}

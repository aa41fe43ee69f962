/*
 * Walks the header once and files the line index of each ARC field under its kind and instance.
 * The three vectors grow together and so always have the same length, the highest instance seen.
 * Free slots hold -1, which serves to detect both a duplicate during the walk and a gap after it.
 * Once construction succeeds, every slot holds a valid line index, and the seal and chain code
 * relies on that.
 */
#include "mime/arcsealorder.h"

#include "mime/arcauthenticationresults.h"
#include "mime/arcmessagesignature.h"
#include "mime/arcsealsignature.h"
#include "mime/header.h"

#include <stdexcept>

namespace Norvander::Mime
{

ArcSealOrder::ArcSealOrder(const Header &header) : header(&header)
{
    for (size_t index = 0; index < header.lines.size(); ++index)
    {
        const Line &line = header.lines[index];
        const IString &name = line.key;
        std::vector<int> *kind;
        int instance;
        if (name == "arc-authentication-results")
        {
            instance = ArcAuthenticationResults(line.value.data, line.value.size).instance;
            kind = &results;
        }
        else if (name == "arc-message-signature")
        {
            instance = ArcMessageSignature(line.value.data, line.value.size, true).instance;
            kind = &signatures;
        }
        else if (name == "arc-seal")
        {
            instance = ArcSealSignature(line.value.data, line.value.size, true).instance;
            kind = &seals;
        }
        else
            continue;
        // Checked before the resize below, so a huge instance cannot ask for huge vectors and a
        // zero or negative one cannot wrap around as size_t.
        if (instance < 1 || instance > maximum)
            throw std::runtime_error("arc header contains invalid instance identifier");
        auto count = static_cast<size_t>(instance);
        // Fields may come in any order. If instance 3 is met first, all three vectors grow to 3
        // elements, and the slots not yet seen wait at -1.
        if (results.size() < count)
        {
            results.resize(count, -1);
            signatures.resize(count, -1);
            seals.resize(count, -1);
        }
        // Taken only after the resize, which could have moved the elements. Instance 3 uses
        // element 2.
        int &slot = (*kind)[count - 1];
        if (slot != -1) throw std::runtime_error("two arc headers have the same istance identifier");
        slot = static_cast<int>(index);
    }
    // A chain with sets 1 and 3 but no set 2 fails here at k = 1, as does a set with only two of
    // its three fields.
    for (size_t k = 0; k < results.size(); ++k)
        if (results[k] == -1 || signatures[k] == -1 || seals[k] == -1)
            throw std::runtime_error("we miss a header in the arc header set");
}

} // namespace Norvander::Mime

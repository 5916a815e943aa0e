// The stored settings of the window's five database components.
#pragma once

class TIBDatabase;
class TIBTransaction;
class TIBQuery;

void SetUpDatabaseComponents(TIBDatabase& IBDatabase1, TIBTransaction& tranRead,
                             TIBTransaction& tranWrite, TIBQuery& qryRead, TIBQuery& qryWrite);

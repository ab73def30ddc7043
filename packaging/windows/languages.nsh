; The installer's and uninstaller's own questions and messages, in every language the installer
; offers (the language of the user's Windows picks one); the rest of their texts come with NSIS.
; Included after the languages are loaded; packaging/windows.cmake checks that every language has
; each string.

LangString TAVREL_ALREADY_INSTALLED ${LANG_ENGLISH} "Tavrel is already installed.$\n$\nDo you want to uninstall the old version before installing the new one?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_ENGLISH} "Uninstall failed."
LangString TAVREL_REMOVE_DRIVER ${LANG_ENGLISH} "The probe driver RododiRover.dll that you copied into $INSTDIR is still there.$\r$\n$\r$\nRemove it as well? If you keep it, the folder stays too."

LangString TAVREL_ALREADY_INSTALLED ${LANG_AFRIKAANS} "Tavrel is reeds geïnstalleer.$\n$\nWil u die ou weergawe deïnstalleer voordat die nuwe een geïnstalleer word?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_AFRIKAANS} "Deïnstallering het misluk."
LangString TAVREL_REMOVE_DRIVER ${LANG_AFRIKAANS} "Die voeler-drywer RododiRover.dll wat u na $INSTDIR gekopieer het, is nog daar.$\r$\n$\r$\nDit ook verwyder? As u dit hou, bly die gids ook."

LangString TAVREL_ALREADY_INSTALLED ${LANG_ALBANIAN} "Tavrel është instaluar tashmë.$\n$\nDëshironi të çinstaloni versionin e vjetër para se të instaloni të riun?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_ALBANIAN} "Çinstalimi dështoi."
LangString TAVREL_REMOVE_DRIVER ${LANG_ALBANIAN} "Drejtuesi i sondës RododiRover.dll që kopjuat në $INSTDIR është ende aty.$\r$\n$\r$\nTa heq edhe atë? Nëse e mbani, mbetet edhe dosja."

LangString TAVREL_ALREADY_INSTALLED ${LANG_ARABIC} "Tavrel مثبت بالفعل.$\n$\nهل تريد إزالة الإصدار القديم قبل تثبيت الإصدار الجديد؟"
LangString TAVREL_UNINSTALL_FAILED ${LANG_ARABIC} "فشلت إزالة التثبيت."
LangString TAVREL_REMOVE_DRIVER ${LANG_ARABIC} "برنامج تشغيل المجس RododiRover.dll الذي نسخته إلى $INSTDIR لا يزال موجودًا.$\r$\n$\r$\nهل تريد إزالته أيضًا؟ إذا احتفظت به، يبقى المجلد أيضًا."

LangString TAVREL_ALREADY_INSTALLED ${LANG_ASTURIAN} "Tavrel yá ta instaláu.$\n$\n¿Quies desinstalar la versión vieya enantes d'instalar la nueva?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_ASTURIAN} "Falló la desinstalación."
LangString TAVREL_REMOVE_DRIVER ${LANG_ASTURIAN} "El controlador de la sonda RododiRover.dll que copiesti en $INSTDIR sigue ehí.$\r$\n$\r$\n¿Desaniciarlu tamién? Si lu guardes, la carpeta queda tamién."

LangString TAVREL_ALREADY_INSTALLED ${LANG_BASQUE} "Tavrel dagoeneko instalatuta dago.$\n$\nBertsio zaharra desinstalatu nahi duzu berria instalatu aurretik?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_BASQUE} "Desinstalazioak huts egin du."
LangString TAVREL_REMOVE_DRIVER ${LANG_BASQUE} "$INSTDIR karpetara kopiatu zenuen RododiRover.dll zundaren kontrolatzailea oraindik hor dago.$\r$\n$\r$\nHura ere kendu? Gordetzen baduzu, karpeta ere geratuko da."

LangString TAVREL_ALREADY_INSTALLED ${LANG_BELARUSIAN} "Tavrel ужо ўсталяваны.$\n$\nВыдаліць старую версію перад усталяваннем новай?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_BELARUSIAN} "Не ўдалося выдаліць праграму."
LangString TAVREL_REMOVE_DRIVER ${LANG_BELARUSIAN} "Драйвер датчыка RododiRover.dll, які вы скапіявалі ў $INSTDIR, усё яшчэ там.$\r$\n$\r$\nВыдаліць і яго? Калі вы яго пакінеце, тэчка таксама застанецца."

LangString TAVREL_ALREADY_INSTALLED ${LANG_BOSNIAN} "Tavrel je već instaliran.$\n$\nŽelite li deinstalirati staru verziju prije instaliranja nove?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_BOSNIAN} "Deinstalacija nije uspjela."
LangString TAVREL_REMOVE_DRIVER ${LANG_BOSNIAN} "Upravljački program sonde RododiRover.dll koji ste kopirali u $INSTDIR je još uvijek tamo.$\r$\n$\r$\nUkloniti i njega? Ako ga zadržite, ostaje i folder."

LangString TAVREL_ALREADY_INSTALLED ${LANG_BRETON} "Staliet eo Tavrel dija.$\n$\nFellout a ra deoc'h distaliañ an handelv kozh a-raok staliañ an hini nevez?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_BRETON} "C'hwitet eo an distaliañ."
LangString TAVREL_REMOVE_DRIVER ${LANG_BRETON} "Stur ar sont RododiRover.dll ho peus eilet e $INSTDIR a zo eno c'hoazh.$\r$\n$\r$\nDilemel anezhañ ivez? Ma viront anezhañ e chomo an teuliad ivez."

LangString TAVREL_ALREADY_INSTALLED ${LANG_BULGARIAN} "Tavrel вече е инсталиран.$\n$\nИскате ли да деинсталирате старата версия, преди да инсталирате новата?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_BULGARIAN} "Деинсталирането не бе успешно."
LangString TAVREL_REMOVE_DRIVER ${LANG_BULGARIAN} "Драйверът на сондата RododiRover.dll, който сте копирали в $INSTDIR, все още е там.$\r$\n$\r$\nДа бъде ли премахнат и той? Ако го запазите, папката също остава."

LangString TAVREL_ALREADY_INSTALLED ${LANG_CATALAN} "Tavrel ja està instal·lat.$\n$\nVoleu desinstal·lar la versió antiga abans d'instal·lar la nova?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_CATALAN} "La desinstal·lació ha fallat."
LangString TAVREL_REMOVE_DRIVER ${LANG_CATALAN} "El controlador de la sonda RododiRover.dll que vau copiar a $INSTDIR encara hi és.$\r$\n$\r$\nVoleu eliminar-lo també? Si el conserveu, la carpeta també es queda."

LangString TAVREL_ALREADY_INSTALLED ${LANG_CORSICAN} "Tavrel hè digià installatu.$\n$\nVulete disinstallà a versione vechja nanzu d'installà a nova?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_CORSICAN} "A disinstallazione hà fiascatu."
LangString TAVREL_REMOVE_DRIVER ${LANG_CORSICAN} "U driver di a sonda RododiRover.dll chì avete cupiatu in $INSTDIR ci hè sempre.$\r$\n$\r$\nCacciallu dinò? S'è voi u tenite, u cartulare ferma dinò."

LangString TAVREL_ALREADY_INSTALLED ${LANG_CROATIAN} "Tavrel je već instaliran.$\n$\nŽelite li deinstalirati staru verziju prije instaliranja nove?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_CROATIAN} "Deinstalacija nije uspjela."
LangString TAVREL_REMOVE_DRIVER ${LANG_CROATIAN} "Upravljački program sonde RododiRover.dll koji ste kopirali u $INSTDIR još je uvijek ondje.$\r$\n$\r$\nUkloniti i njega? Ako ga zadržite, ostaje i mapa."

LangString TAVREL_ALREADY_INSTALLED ${LANG_CZECH} "Tavrel je již nainstalován.$\n$\nChcete před instalací nové verze odinstalovat starou?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_CZECH} "Odinstalace se nezdařila."
LangString TAVREL_REMOVE_DRIVER ${LANG_CZECH} "Ovladač sondy RododiRover.dll, který jste zkopírovali do $INSTDIR, tam stále je.$\r$\n$\r$\nOdstranit i jej? Pokud jej ponecháte, zůstane i složka."

LangString TAVREL_ALREADY_INSTALLED ${LANG_DANISH} "Tavrel er allerede installeret.$\n$\nVil du afinstallere den gamle version, før den nye installeres?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_DANISH} "Afinstallationen mislykkedes."
LangString TAVREL_REMOVE_DRIVER ${LANG_DANISH} "Sonde-driveren RododiRover.dll, som du kopierede til $INSTDIR, er der stadig.$\r$\n$\r$\nSkal den også fjernes? Hvis du beholder den, bliver mappen også."

LangString TAVREL_ALREADY_INSTALLED ${LANG_DUTCH} "Tavrel is al geïnstalleerd.$\n$\nWilt u de oude versie verwijderen voordat de nieuwe wordt geïnstalleerd?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_DUTCH} "Verwijderen is mislukt."
LangString TAVREL_REMOVE_DRIVER ${LANG_DUTCH} "Het sondestuurprogramma RododiRover.dll dat u naar $INSTDIR hebt gekopieerd, staat er nog.$\r$\n$\r$\nOok verwijderen? Als u het houdt, blijft ook de map staan."

LangString TAVREL_ALREADY_INSTALLED ${LANG_ESPERANTO} "Tavrel jam estas instalita.$\n$\nĈu vi volas malinstali la malnovan version antaŭ ol instali la novan?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_ESPERANTO} "Malinstalado malsukcesis."
LangString TAVREL_REMOVE_DRIVER ${LANG_ESPERANTO} "La pelilo de la sondilo RododiRover.dll, kiun vi kopiis en $INSTDIR, ankoraŭ estas tie.$\r$\n$\r$\nĈu forigi ankaŭ ĝin? Se vi konservas ĝin, ankaŭ la dosierujo restas."

LangString TAVREL_ALREADY_INSTALLED ${LANG_ESTONIAN} "Tavrel on juba paigaldatud.$\n$\nKas soovite enne uue paigaldamist vana versiooni eemaldada?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_ESTONIAN} "Eemaldamine nurjus."
LangString TAVREL_REMOVE_DRIVER ${LANG_ESTONIAN} "Anduri draiver RododiRover.dll, mille kopeerisite kausta $INSTDIR, on endiselt seal.$\r$\n$\r$\nKas eemaldada ka see? Kui selle alles jätate, jääb alles ka kaust."

LangString TAVREL_ALREADY_INSTALLED ${LANG_FARSI} "Tavrel از قبل نصب شده است.$\n$\nآیا می‌خواهید نسخهٔ قدیمی را پیش از نصب نسخهٔ جدید حذف کنید؟"
LangString TAVREL_UNINSTALL_FAILED ${LANG_FARSI} "حذف نصب ناموفق بود."
LangString TAVREL_REMOVE_DRIVER ${LANG_FARSI} "درایور حسگر RododiRover.dll که در $INSTDIR کپی کرده‌اید هنوز آنجاست.$\r$\n$\r$\nآن را هم حذف کنیم؟ اگر نگهش دارید، پوشه هم باقی می‌ماند."

LangString TAVREL_ALREADY_INSTALLED ${LANG_FINNISH} "Tavrel on jo asennettu.$\n$\nHaluatko poistaa vanhan version ennen uuden asentamista?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_FINNISH} "Asennuksen poisto epäonnistui."
LangString TAVREL_REMOVE_DRIVER ${LANG_FINNISH} "Anturin ajuri RododiRover.dll, jonka kopioit kansioon $INSTDIR, on yhä siellä.$\r$\n$\r$\nPoistetaanko sekin? Jos säilytät sen, myös kansio jää."

LangString TAVREL_ALREADY_INSTALLED ${LANG_FRENCH} "Tavrel est déjà installé.$\n$\nVoulez-vous désinstaller l'ancienne version avant d'installer la nouvelle ?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_FRENCH} "La désinstallation a échoué."
LangString TAVREL_REMOVE_DRIVER ${LANG_FRENCH} "Le pilote de sonde RododiRover.dll que vous avez copié dans $INSTDIR s'y trouve encore.$\r$\n$\r$\nLe supprimer aussi ? Si vous le gardez, le dossier reste également."

LangString TAVREL_ALREADY_INSTALLED ${LANG_GALICIAN} "Tavrel xa está instalado.$\n$\nDesexa desinstalar a versión antiga antes de instalar a nova?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_GALICIAN} "Fallou a desinstalación."
LangString TAVREL_REMOVE_DRIVER ${LANG_GALICIAN} "O controlador da sonda RododiRover.dll que copiou en $INSTDIR segue aí.$\r$\n$\r$\nEliminalo tamén? Se o conserva, o cartafol tamén queda."

LangString TAVREL_ALREADY_INSTALLED ${LANG_GERMAN} "Tavrel ist bereits installiert.$\n$\nMöchten Sie die alte Version deinstallieren, bevor die neue installiert wird?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_GERMAN} "Die Deinstallation ist fehlgeschlagen."
LangString TAVREL_REMOVE_DRIVER ${LANG_GERMAN} "Der Sondentreiber RododiRover.dll, den Sie nach $INSTDIR kopiert haben, ist noch vorhanden.$\r$\n$\r$\nAuch ihn entfernen? Wenn Sie ihn behalten, bleibt auch der Ordner erhalten."

LangString TAVREL_ALREADY_INSTALLED ${LANG_GREEK} "Το Tavrel είναι ήδη εγκατεστημένο.$\n$\nΘέλετε να απεγκαταστήσετε την παλιά έκδοση πριν εγκαταστήσετε τη νέα;"
LangString TAVREL_UNINSTALL_FAILED ${LANG_GREEK} "Η απεγκατάσταση απέτυχε."
LangString TAVREL_REMOVE_DRIVER ${LANG_GREEK} "Το πρόγραμμα οδήγησης του αισθητήρα RododiRover.dll που αντιγράψατε στο $INSTDIR βρίσκεται ακόμα εκεί.$\r$\n$\r$\nΝα αφαιρεθεί κι αυτό; Αν το κρατήσετε, παραμένει και ο φάκελος."

LangString TAVREL_ALREADY_INSTALLED ${LANG_HEBREW} "Tavrel כבר מותקן.$\n$\nהאם להסיר את הגרסה הישנה לפני התקנת החדשה?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_HEBREW} "הסרת ההתקנה נכשלה."
LangString TAVREL_REMOVE_DRIVER ${LANG_HEBREW} "מנהל ההתקן של החיישן RododiRover.dll שהעתקת אל $INSTDIR עדיין נמצא שם.$\r$\n$\r$\nלהסיר גם אותו? אם תשאיר אותו, גם התיקייה תישאר."

LangString TAVREL_ALREADY_INSTALLED ${LANG_HUNGARIAN} "A Tavrel már telepítve van.$\n$\nEltávolítja a régi verziót az új telepítése előtt?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_HUNGARIAN} "Az eltávolítás nem sikerült."
LangString TAVREL_REMOVE_DRIVER ${LANG_HUNGARIAN} "A szonda RododiRover.dll illesztőprogramja, amelyet a(z) $INSTDIR mappába másolt, még mindig ott van.$\r$\n$\r$\nEzt is eltávolítja? Ha megtartja, a mappa is megmarad."

LangString TAVREL_ALREADY_INSTALLED ${LANG_ICELANDIC} "Tavrel er þegar uppsett.$\n$\nViltu fjarlægja gömlu útgáfuna áður en sú nýja er sett upp?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_ICELANDIC} "Ekki tókst að fjarlægja."
LangString TAVREL_REMOVE_DRIVER ${LANG_ICELANDIC} "Rekill nemans RododiRover.dll sem þú afritaðir í $INSTDIR er enn þar.$\r$\n$\r$\nFjarlægja hann líka? Ef þú heldur honum verður mappan líka eftir."

LangString TAVREL_ALREADY_INSTALLED ${LANG_INDONESIAN} "Tavrel sudah terpasang.$\n$\nApakah Anda ingin menghapus versi lama sebelum memasang versi baru?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_INDONESIAN} "Penghapusan gagal."
LangString TAVREL_REMOVE_DRIVER ${LANG_INDONESIAN} "Driver sensor RododiRover.dll yang Anda salin ke $INSTDIR masih ada di sana.$\r$\n$\r$\nHapus juga? Jika Anda menyimpannya, foldernya juga tetap ada."

LangString TAVREL_ALREADY_INSTALLED ${LANG_IRISH} "Tá Tavrel suiteáilte cheana féin.$\n$\nAn bhfuil fonn ort an seanleagan a dhíshuiteáil sula suiteálfar an leagan nua?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_IRISH} "Theip ar an díshuiteáil."
LangString TAVREL_REMOVE_DRIVER ${LANG_IRISH} "Tá tiománaí an bhrathadóra RododiRover.dll a chóipeáil tú go $INSTDIR ann fós.$\r$\n$\r$\nÉ a bhaint freisin? Má choinníonn tú é, fanfaidh an fillteán freisin."

LangString TAVREL_ALREADY_INSTALLED ${LANG_ITALIAN} "Tavrel è già installato.$\n$\nDisinstallare la versione precedente prima di installare quella nuova?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_ITALIAN} "Disinstallazione non riuscita."
LangString TAVREL_REMOVE_DRIVER ${LANG_ITALIAN} "Il driver della sonda RododiRover.dll che hai copiato in $INSTDIR è ancora presente.$\r$\n$\r$\nRimuovere anche quello? Se lo mantieni, rimane anche la cartella."

LangString TAVREL_ALREADY_INSTALLED ${LANG_JAPANESE} "Tavrel は既にインストールされています。$\n$\n新しいバージョンをインストールする前に古いバージョンをアンインストールしますか？"
LangString TAVREL_UNINSTALL_FAILED ${LANG_JAPANESE} "アンインストールに失敗しました。"
LangString TAVREL_REMOVE_DRIVER ${LANG_JAPANESE} "$INSTDIR にコピーしたプローブドライバー RododiRover.dll がまだ残っています。$\r$\n$\r$\nこれも削除しますか？残す場合は、フォルダーも残ります。"

LangString TAVREL_ALREADY_INSTALLED ${LANG_KOREAN} "Tavrel이(가) 이미 설치되어 있습니다.$\n$\n새 버전을 설치하기 전에 이전 버전을 제거하시겠습니까?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_KOREAN} "제거하지 못했습니다."
LangString TAVREL_REMOVE_DRIVER ${LANG_KOREAN} "$INSTDIR 폴더에 복사한 프로브 드라이버 RododiRover.dll이(가) 아직 남아 있습니다.$\r$\n$\r$\n이것도 제거하시겠습니까? 남겨 두면 폴더도 남습니다."

LangString TAVREL_ALREADY_INSTALLED ${LANG_KURDISH} "Tavrel jixwe hatiye sazkirin.$\n$\nBerî ku guhertoya nû saz bikî, tu dixwazî guhertoya kevn rakî?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_KURDISH} "Rakirin bi ser neket."
LangString TAVREL_REMOVE_DRIVER ${LANG_KURDISH} "Ajokera sondayê RododiRover.dll ya ku te li $INSTDIR kopî kiribû hê li wir e.$\r$\n$\r$\nWê jî rake? Heke tu wê bihêlî, peldank jî dimîne."

LangString TAVREL_ALREADY_INSTALLED ${LANG_LATVIAN} "Tavrel jau ir instalēts.$\n$\nVai vēlaties atinstalēt veco versiju pirms jaunās instalēšanas?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_LATVIAN} "Atinstalēšana neizdevās."
LangString TAVREL_REMOVE_DRIVER ${LANG_LATVIAN} "Zondes draiveris RododiRover.dll, ko nokopējāt mapē $INSTDIR, joprojām ir tur.$\r$\n$\r$\nNoņemt arī to? Ja to paturēsiet, paliks arī mape."

LangString TAVREL_ALREADY_INSTALLED ${LANG_LITHUANIAN} "Tavrel jau įdiegta.$\n$\nAr norite pašalinti senąją versiją prieš diegdami naująją?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_LITHUANIAN} "Pašalinti nepavyko."
LangString TAVREL_REMOVE_DRIVER ${LANG_LITHUANIAN} "Zondo tvarkyklė RododiRover.dll, kurią nukopijavote į $INSTDIR, vis dar ten.$\r$\n$\r$\nPašalinti ir ją? Jei ją paliksite, liks ir aplankas."

LangString TAVREL_ALREADY_INSTALLED ${LANG_LUXEMBOURGISH} "Tavrel ass schonn installéiert.$\n$\nWëllt Dir déi al Versioun desinstalléieren, ier déi nei installéiert gëtt?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_LUXEMBOURGISH} "D'Desinstallatioun huet net geklappt."
LangString TAVREL_REMOVE_DRIVER ${LANG_LUXEMBOURGISH} "De Sondendreiwer RododiRover.dll, deen Dir an $INSTDIR kopéiert hutt, ass nach ëmmer do.$\r$\n$\r$\nDen och ewechhuelen? Wann Dir e behaalt, bleift den Dossier och."

LangString TAVREL_ALREADY_INSTALLED ${LANG_MACEDONIAN} "Tavrel е веќе инсталиран.$\n$\nДали сакате да ја деинсталирате старата верзија пред да ја инсталирате новата?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_MACEDONIAN} "Деинсталирањето не успеа."
LangString TAVREL_REMOVE_DRIVER ${LANG_MACEDONIAN} "Драјверот на сондата RododiRover.dll што го копиравте во $INSTDIR сè уште е таму.$\r$\n$\r$\nДа се отстрани ли и тој? Ако го задржите, останува и папката."

LangString TAVREL_ALREADY_INSTALLED ${LANG_MALAY} "Tavrel sudah dipasang.$\n$\nAdakah anda mahu menyahpasang versi lama sebelum memasang versi baharu?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_MALAY} "Nyahpasang gagal."
LangString TAVREL_REMOVE_DRIVER ${LANG_MALAY} "Pemacu penderia RododiRover.dll yang anda salin ke $INSTDIR masih ada di situ.$\r$\n$\r$\nBuang juga? Jika anda menyimpannya, folder itu juga kekal."

LangString TAVREL_ALREADY_INSTALLED ${LANG_MONGOLIAN} "Tavrel аль хэдийн суугдсан байна.$\n$\nШинэ хувилбарыг суулгахаас өмнө хуучин хувилбарыг устгах уу?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_MONGOLIAN} "Устгаж чадсангүй."
LangString TAVREL_REMOVE_DRIVER ${LANG_MONGOLIAN} "Таны $INSTDIR руу хуулсан мэдрэгчийн драйвер RododiRover.dll одоо ч тэнд байна.$\r$\n$\r$\nҮүнийг бас устгах уу? Хэрэв үлдээвэл хавтас ч бас үлдэнэ."

LangString TAVREL_ALREADY_INSTALLED ${LANG_NORWEGIAN} "Tavrel er allerede installert.$\n$\nVil du avinstallere den gamle versjonen før den nye installeres?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_NORWEGIAN} "Avinstalleringen mislyktes."
LangString TAVREL_REMOVE_DRIVER ${LANG_NORWEGIAN} "Sondedriveren RododiRover.dll som du kopierte til $INSTDIR, ligger der fortsatt.$\r$\n$\r$\nSkal den også fjernes? Hvis du beholder den, blir mappen også værende."

LangString TAVREL_ALREADY_INSTALLED ${LANG_NORWEGIANNYNORSK} "Tavrel er allereie installert.$\n$\nVil du avinstallere den gamle versjonen før den nye vert installert?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_NORWEGIANNYNORSK} "Avinstalleringa mislukkast."
LangString TAVREL_REMOVE_DRIVER ${LANG_NORWEGIANNYNORSK} "Sondedrivaren RododiRover.dll som du kopierte til $INSTDIR, ligg der framleis.$\r$\n$\r$\nSkal han òg fjernast? Viss du beheld han, blir mappa òg verande."

LangString TAVREL_ALREADY_INSTALLED ${LANG_PASHTO} "Tavrel دمخه لګول شوی دی.$\n$\nایا غواړئ د نوې نسخې له لګولو مخکې زړه نسخه نالګول کړئ؟"
LangString TAVREL_UNINSTALL_FAILED ${LANG_PASHTO} "نالګول ناکام شول."
LangString TAVREL_REMOVE_DRIVER ${LANG_PASHTO} "د سینسر چلوونکی RododiRover.dll چې تاسو $INSTDIR ته کاپي کړی و لا هم هلته دی.$\r$\n$\r$\nدا هم لرې کړو؟ که یې وساتئ، فولډر هم پاتې کېږي."

LangString TAVREL_ALREADY_INSTALLED ${LANG_POLISH} "Tavrel jest już zainstalowany.$\n$\nCzy chcesz odinstalować starą wersję przed zainstalowaniem nowej?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_POLISH} "Odinstalowanie nie powiodło się."
LangString TAVREL_REMOVE_DRIVER ${LANG_POLISH} "Sterownik sondy RododiRover.dll skopiowany przez Ciebie do $INSTDIR nadal tam jest.$\r$\n$\r$\nUsunąć również go? Jeśli go zachowasz, folder także pozostanie."

LangString TAVREL_ALREADY_INSTALLED ${LANG_PORTUGUESE} "O Tavrel já está instalado.$\n$\nPretende desinstalar a versão antiga antes de instalar a nova?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_PORTUGUESE} "A desinstalação falhou."
LangString TAVREL_REMOVE_DRIVER ${LANG_PORTUGUESE} "O controlador da sonda RododiRover.dll que copiou para $INSTDIR continua lá.$\r$\n$\r$\nRemovê-lo também? Se o mantiver, a pasta também fica."

LangString TAVREL_ALREADY_INSTALLED ${LANG_PORTUGUESEBR} "O Tavrel já está instalado.$\n$\nDeseja desinstalar a versão antiga antes de instalar a nova?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_PORTUGUESEBR} "Falha na desinstalação."
LangString TAVREL_REMOVE_DRIVER ${LANG_PORTUGUESEBR} "O driver da sonda RododiRover.dll que você copiou para $INSTDIR ainda está lá.$\r$\n$\r$\nRemovê-lo também? Se você mantê-lo, a pasta também permanece."

LangString TAVREL_ALREADY_INSTALLED ${LANG_ROMANIAN} "Tavrel este deja instalat.$\n$\nDoriți să dezinstalați versiunea veche înainte de a o instala pe cea nouă?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_ROMANIAN} "Dezinstalarea a eșuat."
LangString TAVREL_REMOVE_DRIVER ${LANG_ROMANIAN} "Driverul sondei RododiRover.dll pe care l-ați copiat în $INSTDIR este încă acolo.$\r$\n$\r$\nÎl eliminați și pe el? Dacă îl păstrați, rămâne și dosarul."

LangString TAVREL_ALREADY_INSTALLED ${LANG_RUSSIAN} "Tavrel уже установлен.$\n$\nУдалить старую версию перед установкой новой?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_RUSSIAN} "Не удалось удалить программу."
LangString TAVREL_REMOVE_DRIVER ${LANG_RUSSIAN} "Драйвер датчика RododiRover.dll, который вы скопировали в $INSTDIR, всё ещё там.$\r$\n$\r$\nУдалить и его? Если вы его оставите, папка тоже останется."

LangString TAVREL_ALREADY_INSTALLED ${LANG_SCOTSGAELIC} "Tha Tavrel air a stàladh mu thràth.$\n$\nA bheil thu airson an seann tionndadh a dhì-stàladh mus tèid an tionndadh ùr a stàladh?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_SCOTSGAELIC} "Dh'fhàillig an dì-stàladh."
LangString TAVREL_REMOVE_DRIVER ${LANG_SCOTSGAELIC} "Tha draibhear a' mhothachaidh RododiRover.dll a chuir thu lethbhreac dheth gu $INSTDIR ann fhathast.$\r$\n$\r$\nA bheil thu airson a thoirt air falbh cuideachd? Ma chumas tu e, fanaidh am pasgan cuideachd."

LangString TAVREL_ALREADY_INSTALLED ${LANG_SERBIAN} "Tavrel је већ инсталиран.$\n$\nДа ли желите да деинсталирате стару верзију пре инсталирања нове?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_SERBIAN} "Деинсталација није успела."
LangString TAVREL_REMOVE_DRIVER ${LANG_SERBIAN} "Управљачки програм сонде RododiRover.dll који сте копирали у $INSTDIR је и даље тамо.$\r$\n$\r$\nУклонити и њега? Ако га задржите, остаје и фасцикла."

LangString TAVREL_ALREADY_INSTALLED ${LANG_SERBIANLATIN} "Tavrel je već instaliran.$\n$\nDa li želite da deinstalirate staru verziju pre instaliranja nove?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_SERBIANLATIN} "Deinstalacija nije uspela."
LangString TAVREL_REMOVE_DRIVER ${LANG_SERBIANLATIN} "Upravljački program sonde RododiRover.dll koji ste kopirali u $INSTDIR je i dalje tamo.$\r$\n$\r$\nUkloniti i njega? Ako ga zadržite, ostaje i fascikla."

LangString TAVREL_ALREADY_INSTALLED ${LANG_SIMPCHINESE} "Tavrel 已经安装。$\n$\n是否在安装新版本之前卸载旧版本？"
LangString TAVREL_UNINSTALL_FAILED ${LANG_SIMPCHINESE} "卸载失败。"
LangString TAVREL_REMOVE_DRIVER ${LANG_SIMPCHINESE} "您复制到 $INSTDIR 的探头驱动程序 RododiRover.dll 仍在那里。$\r$\n$\r$\n是否也将其删除？如果保留它，文件夹也会保留。"

LangString TAVREL_ALREADY_INSTALLED ${LANG_SLOVAK} "Tavrel je už nainštalovaný.$\n$\nChcete pred inštaláciou novej verzie odinštalovať starú?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_SLOVAK} "Odinštalovanie zlyhalo."
LangString TAVREL_REMOVE_DRIVER ${LANG_SLOVAK} "Ovládač sondy RododiRover.dll, ktorý ste skopírovali do $INSTDIR, tam stále je.$\r$\n$\r$\nOdstrániť aj ten? Ak ho ponecháte, zostane aj priečinok."

LangString TAVREL_ALREADY_INSTALLED ${LANG_SLOVENIAN} "Tavrel je že nameščen.$\n$\nAli želite odstraniti staro različico, preden namestite novo?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_SLOVENIAN} "Odstranjevanje ni uspelo."
LangString TAVREL_REMOVE_DRIVER ${LANG_SLOVENIAN} "Gonilnik sonde RododiRover.dll, ki ste ga kopirali v $INSTDIR, je še vedno tam.$\r$\n$\r$\nGa odstranim tudi? Če ga obdržite, ostane tudi mapa."

LangString TAVREL_ALREADY_INSTALLED ${LANG_SPANISH} "Tavrel ya está instalado.$\n$\n¿Desea desinstalar la versión anterior antes de instalar la nueva?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_SPANISH} "La desinstalación ha fallado."
LangString TAVREL_REMOVE_DRIVER ${LANG_SPANISH} "El controlador de la sonda RododiRover.dll que copió en $INSTDIR sigue ahí.$\r$\n$\r$\n¿Eliminarlo también? Si lo conserva, la carpeta también se queda."

LangString TAVREL_ALREADY_INSTALLED ${LANG_SPANISHINTERNATIONAL} "Tavrel ya está instalado.$\n$\n¿Desea desinstalar la versión anterior antes de instalar la nueva?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_SPANISHINTERNATIONAL} "La desinstalación ha fallado."
LangString TAVREL_REMOVE_DRIVER ${LANG_SPANISHINTERNATIONAL} "El controlador de la sonda RododiRover.dll que copió en $INSTDIR sigue ahí.$\r$\n$\r$\n¿Eliminarlo también? Si lo conserva, la carpeta también se queda."

LangString TAVREL_ALREADY_INSTALLED ${LANG_SWEDISH} "Tavrel är redan installerat.$\n$\nVill du avinstallera den gamla versionen innan den nya installeras?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_SWEDISH} "Avinstallationen misslyckades."
LangString TAVREL_REMOVE_DRIVER ${LANG_SWEDISH} "Sondens drivrutin RododiRover.dll som du kopierade till $INSTDIR finns kvar.$\r$\n$\r$\nTa bort den också? Om du behåller den blir mappen också kvar."

LangString TAVREL_ALREADY_INSTALLED ${LANG_TATAR} "Tavrel инде урнаштырылган.$\n$\nЯңа версияне урнаштырганчы искесен бетерергәме?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_TATAR} "Бетереп булмады."
LangString TAVREL_REMOVE_DRIVER ${LANG_TATAR} "Сез $INSTDIR папкасына күчергән датчик драйверы RododiRover.dll һаман шунда.$\r$\n$\r$\nАны да бетерергәме? Калдырсагыз, папка да кала."

LangString TAVREL_ALREADY_INSTALLED ${LANG_THAI} "Tavrel ติดตั้งอยู่แล้ว$\n$\nคุณต้องการถอนการติดตั้งรุ่นเก่าก่อนติดตั้งรุ่นใหม่หรือไม่?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_THAI} "ถอนการติดตั้งไม่สำเร็จ"
LangString TAVREL_REMOVE_DRIVER ${LANG_THAI} "ไดรเวอร์หัววัด RododiRover.dll ที่คุณคัดลอกไปยัง $INSTDIR ยังอยู่ที่นั่น$\r$\n$\r$\nลบออกด้วยหรือไม่? หากคุณเก็บไว้ โฟลเดอร์ก็จะยังอยู่ด้วย"

LangString TAVREL_ALREADY_INSTALLED ${LANG_TRADCHINESE} "Tavrel 已經安裝。$\n$\n是否要在安裝新版本之前解除安裝舊版本？"
LangString TAVREL_UNINSTALL_FAILED ${LANG_TRADCHINESE} "解除安裝失敗。"
LangString TAVREL_REMOVE_DRIVER ${LANG_TRADCHINESE} "您複製到 $INSTDIR 的探頭驅動程式 RododiRover.dll 仍在那裡。$\r$\n$\r$\n是否也將其移除？如果保留它，資料夾也會保留。"

LangString TAVREL_ALREADY_INSTALLED ${LANG_TURKISH} "Tavrel zaten kurulu.$\n$\nYeni sürümü kurmadan önce eski sürümü kaldırmak istiyor musunuz?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_TURKISH} "Kaldırma başarısız oldu."
LangString TAVREL_REMOVE_DRIVER ${LANG_TURKISH} "$INSTDIR klasörüne kopyaladığınız sonda sürücüsü RododiRover.dll hâlâ orada.$\r$\n$\r$\nOnu da kaldırmak ister misiniz? Saklarsanız klasör de kalır."

LangString TAVREL_ALREADY_INSTALLED ${LANG_UKRAINIAN} "Tavrel уже встановлено.$\n$\nВидалити стару версію перед встановленням нової?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_UKRAINIAN} "Не вдалося видалити програму."
LangString TAVREL_REMOVE_DRIVER ${LANG_UKRAINIAN} "Драйвер датчика RododiRover.dll, який ви скопіювали до $INSTDIR, досі там.$\r$\n$\r$\nВидалити і його? Якщо ви його залишите, тека також залишиться."

LangString TAVREL_ALREADY_INSTALLED ${LANG_UZBEK} "Tavrel allaqachon o'rnatilgan.$\n$\nYangi versiyani o'rnatishdan oldin eski versiyani o'chirmoqchimisiz?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_UZBEK} "O'chirib bo'lmadi."
LangString TAVREL_REMOVE_DRIVER ${LANG_UZBEK} "Siz $INSTDIR ga nusxalagan datchik drayveri RododiRover.dll hali ham o'sha yerda.$\r$\n$\r$\nUni ham o'chirilsinmi? Agar uni saqlasangiz, jild ham qoladi."

LangString TAVREL_ALREADY_INSTALLED ${LANG_VIETNAMESE} "Tavrel đã được cài đặt.$\n$\nBạn có muốn gỡ bỏ phiên bản cũ trước khi cài đặt phiên bản mới không?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_VIETNAMESE} "Gỡ bỏ không thành công."
LangString TAVREL_REMOVE_DRIVER ${LANG_VIETNAMESE} "Trình điều khiển đầu dò RododiRover.dll mà bạn đã sao chép vào $INSTDIR vẫn còn ở đó.$\r$\n$\r$\nXóa nó luôn chứ? Nếu bạn giữ lại, thư mục cũng sẽ được giữ lại."

LangString TAVREL_ALREADY_INSTALLED ${LANG_WELSH} "Mae Tavrel eisoes wedi'i osod.$\n$\nYdych chi am ddadosod yr hen fersiwn cyn gosod yr un newydd?"
LangString TAVREL_UNINSTALL_FAILED ${LANG_WELSH} "Methodd y dadosod."
LangString TAVREL_REMOVE_DRIVER ${LANG_WELSH} "Mae gyrrwr y chwiliedydd RododiRover.dll a gopïoch i $INSTDIR yno o hyd.$\r$\n$\r$\nEi dynnu hefyd? Os byddwch yn ei gadw, bydd y ffolder yn aros hefyd."

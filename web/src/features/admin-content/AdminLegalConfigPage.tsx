import { titledPage } from '@/components/TitledPage';

export default titledPage('法律文档');
